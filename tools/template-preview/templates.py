#!/usr/bin/env python3
"""Keeps the web page templates of HTML/ consistent and lets you look at them.

  templates.py sync            copy the shared head of shared/ into every template
  templates.py check           verify the templates: shared head in sync, the style sheet and icons linked where
                               they can load, every placeholder present and unambiguous, ASCII only, links and
                               forms on the engine's routes, labels
  templates.py render DIR      fill the placeholders with sample values into DIR, with sample pictures
  templates.py shots DIR       render, then screenshot every sample page at phone and desktop size

The pages of an admitted visitor share the style sheet HTML/sentrovel.css, the script HTML/sentrovel.js and the
icons of HTML/sentrovel-icons.svg. The logout page carries its own style and icons: it is also the answer to a visitor
who is not admitted, and the engine answers that visitor's request for either file with the logout page again.
The head has no such file to live in; it is kept once in shared/ and copied into every page by `sync`.
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
HTML_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "HTML"))
STYLE_SHEET = "sentrovel.css"
SCRIPT = "sentrovel.js"
ICONS = "sentrovel-icons.svg"
# Served to a visitor who is not admitted, at whatever path was asked for.
STANDALONE = {"logout.html"}
SHARED = {
    "head": ("<!-- shared head -->", "<!-- /shared head -->", "head.html"),
}

# The engine's replacements per template, in the order it applies them.
LANG_TEXTS = {
    "%%Lang_SessionClosed": "Session ended",
    "%%Lang_PleaseClose": "Please close the web browser to avoid undesired access",
    "%%Lang_SessionEnter1": "To login again go to",
    "%%Lang_SessionEnter2": "and enter your user name and password",
    "%%Lang_User": "User",
    "%%Lang_Disablescripts": "Scripts Off",
    "%%Lang_Enablescripts": "Scripts On",
    "%%Lang_Logout": "End session",
    "%%Lang_Title": "Direct video surveillance",
    "%%Lang_Label": "Remote surveillance",
    "%%Lang_Index": "Index",
    "%%Lang_Snapshot": "Status",
    "%%Lang_SeeSnaps": "See snapshots",
    "%%Lang_Refresh": "Refresh",
    "%%Lang_PrevSnap": "Previous",
    "%%Lang_NextSnap": "Next",
    "%%Lang_PrevDay": "Previus day",
    "%%Lang_NextDay": "Next day",
    "%%Lang_Now": "Current",
    "%%Lang_SeeVideo": "See video",
    "%%Lang_Search": "Search",
    "%%Lang_Reset": "Reset",
    "%%Lang_Calendar": "Days with pictures",
    "%%Lang_Hours": "Pictures by hour",
    "%%Lang_Nearby": "Nearby pictures",
    "%%Lang_PrevMonth": "Previous month",
    "%%Lang_NextMonth": "Next month",
}
SITE_NAMES = ["%%SiteName1", "%%SiteName2", "%%SiteName3", "%%SiteName4"]
ORDER = {
    "logout.html": ["%%Version", "%%Lang_SessionClosed", "%%Lang_PleaseClose", "%%Lang_SessionEnter1",
                    "%%Lang_SessionEnter2"],
    "index.html": ["%%Lang_User", "%%Lang_Disablescripts", "%%Lang_Enablescripts", "%%Lang_Logout", "%%Lang_Title",
                   "%%Lang_Label", "%%UserName", "%%Version", "%%CommandScripts", "%%Lang_ControlScripts"]
    + SITE_NAMES,
    "video.html": ["%%Lang_Index", "%%Lang_Snapshot", "%%Lang_SeeSnaps", "%%Lang_Refresh", "%%Lang_Logout",
                   "%%Lang_Title"] + SITE_NAMES + ["%%SiteId", "%%SiteName", "%%Status", "%%VideoURL"],
    "site.html": ["%%ScriptMode", "%%Lang_Disablescripts", "%%Lang_Enablescripts", "%%Lang_Index",
                  "%%Lang_Snapshot", "%%Lang_Refresh", "%%Lang_PrevSnap", "%%Lang_NextSnap", "%%Lang_PrevDay",
                  "%%Lang_NextDay", "%%Lang_Now", "%%Lang_SeeVideo", "%%Lang_Search", "%%Lang_Reset", "%%Lang_Logout",
                  "%%Lang_Title"] + SITE_NAMES + ["%%SiteId", "%%Snap", "%%WidthSnap", "%%HeightSnap", "%%WidthMap",
                                                  "%%Current", "%%SiteName", "%%Status", "%%CommandScripts",
                                                  "%%Lang_ControlScripts", "%%CommandMode", "%%Lang_ControlMode",
                                                  "%%Lang_Calendar", "%%Lang_Hours", "%%Lang_Nearby",
                                                  "%%Lang_PrevMonth", "%%Lang_NextMonth"],
}

# Placeholders the engine replaces that a page leaves out by design. The scripts switch is shown as what it does
# for the viewer (automatic refresh, with the engine's control text as its title), the live picture has one name
# ("Live") on every page, and the picture's halves need no image map.
UNUSED = {
    "index.html": {"%%Lang_Disablescripts", "%%Lang_Enablescripts"},
    "site.html": {"%%Lang_Disablescripts", "%%Lang_Enablescripts", "%%Lang_Now", "%%WidthMap"},
    "video.html": {"%%Lang_Snapshot"},
}

# Routes a page may link to, with the parameters each takes and the commands it knows.
SITE_COMMANDS = {"search", "prevsnap", "nextsnap", "prevday", "nextday", "modethumbs", "modesnaps",
                 "disablescripts", "enablescripts"}
ROUTES = {
    "index.html": ({"command"}, {"disablescripts", "enablescripts"}),
    "site.html": ({"index", "command", "datetime", "at"}, SITE_COMMANDS),
    "snap.jpg": ({"index", "command", "datetime", "at"}, SITE_COMMANDS),
    "timeline.json": ({"index", "at", "days"}, set()),
    "video.html": ({"index"}, set()),
    "logout.html": (set(), set()),
}


def base_values(names):
    values = {
        "%%Version": "1.10", "%%UserName": "Anna", "%%SiteId": "2", "%%SiteName": "Back door",
        "%%ScriptMode": ' onload="svf_setup()"', "%%CommandScripts": "disablescripts",
        "%%Lang_ControlScripts": "Scripts Off", "%%CommandMode": "modethumbs", "%%Lang_ControlMode": "Thumbs mode",
        "%%Snap": "snapshot_2_now.jpg", "%%WidthSnap": "640", "%%HeightSnap": "480", "%%WidthMap": "320",
        "%%Current": "now", "%%Status": "Last snapshot", "%%VideoURL": "http://192.0.2.10:6002",
    }
    values.update(LANG_TEXTS)
    values.update(zip(SITE_NAMES, names))
    return values


def read(name):
    with open(os.path.join(HTML_DIR, name), encoding="ascii", errors="strict") as f:
        return f.read()


def build(text, order, values):
    """The engine's build: replacements in table order, then CR LF line ends."""
    for placeholder in order:
        text = text.replace(placeholder, values[placeholder])
    return "".join(line + "\r\n" for line in text.splitlines())


# ----------------------------------------------------------------------------------------------- sync


def shared_block(key):
    with open(os.path.join(HERE, "shared", SHARED[key][2]), encoding="ascii") as f:
        return f.read()


def synced(text):
    for key, (begin, end, _) in SHARED.items():
        pattern = re.compile(re.escape(begin) + r".*?" + re.escape(end), re.S)
        text = pattern.sub(lambda _m: begin + "\n" + shared_block(key) + end, text)
    return text


def sync():
    for name in ORDER:
        path = os.path.join(HTML_DIR, name)
        text = read(name)
        new = synced(text)
        if new != text:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(new)
            print("updated", name)


# ---------------------------------------------------------------------------------------------- check


class PageScan(html.parser.HTMLParser):
    """Collects the links, forms and named controls of a built page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.forms, self.controls, self.ids, self.urls = [], [], [], {}, []
        self.stack, self.hidden_depth = [], 0
        self.sheets, self.styles_before = [], 0  # linked style sheets, each with the inline styles before it
        self.symbols, self.uses = set(), []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids[a["id"]] = ""
        if tag in ("a", "button", "label", "legend", "h1", "span", "strong") or "id" in a:
            self.stack.append([tag, a, ""])
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
        if tag in ("img",) and "src" in a:
            self.urls.append(a["src"])
        if tag == "link" and "href" in a:
            self.urls.append(a["href"])
            if a.get("rel") == "stylesheet":
                self.sheets.append((a["href"], self.styles_before))
        if tag == "style":
            self.styles_before += 1
        if tag == "symbol" and "id" in a:
            self.symbols.add(a["id"])
        if tag == "use" and "href" in a:
            self.uses.append(a["href"])
        if tag == "form":
            self.forms.append({"action": a.get("action", ""), "fields": []})
        if tag == "input":
            if self.forms:
                self.forms[-1]["fields"].append(a)
            if a.get("type") != "hidden":
                self.controls.append(("input", a, None))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                t, a, text = self.stack.pop(i)
                for outer in self.stack:
                    outer[2] += text
                if "id" in a:
                    self.ids[a["id"]] = text.strip()
                if t in ("a", "button"):
                    self.controls.append((t, a, text.strip()))
                break

    def handle_data(self, data):
        if self.stack:
            self.stack[-1][2] += data


def check_url(page, url, problems, extra=None):
    values = extra or {}
    if url.startswith("#") or url.startswith("data:"):
        return
    if url == values.get("%%VideoURL"):
        return
    parts = urllib.parse.urlsplit(url)
    if parts.scheme or parts.netloc:
        problems.append(f"{page}: link leaves the engine: {url}")
        return
    path = parts.path.lstrip("/")
    if path == values.get("%%Snap"):
        return
    if path not in ROUTES:
        if not os.path.exists(os.path.join(HTML_DIR, path)):
            problems.append(f"{page}: link to a path the engine does not answer: {url}")
        return
    allowed, commands = ROUTES[path]
    for name, value in urllib.parse.parse_qsl(parts.query, keep_blank_values=True):
        if name.lower() not in allowed:
            problems.append(f"{page}: {path} takes no parameter {name!r}: {url}")
        if name.lower() == "command" and value not in commands:
            problems.append(f"{page}: {path} knows no command {value!r}: {url}")


def check_page(name, text, problems):
    order = ORDER[name]
    for placeholder in order:
        if placeholder not in text and placeholder not in UNUSED.get(name, ()):
            problems.append(f"{name}: placeholder {placeholder} missing")
    # Every "%%" must start a placeholder of this page that ends there, and no placeholder may be eaten
    # by an earlier one that is a prefix of it.
    for m in re.finditer("%%", text):
        rest = text[m.start():]
        known = [p for p in order if rest.startswith(p)]
        if not known:
            problems.append(f"{name}: stray %% at line {text.count(chr(10), 0, m.start()) + 1}: {rest[:24]!r}")
            continue
        longest = max(known, key=len)
        if re.match(r"\w", rest[len(longest):len(longest) + 1]):
            problems.append(f"{name}: placeholder {longest} runs into the text after it: {rest[:24]!r}")
        first = min(known, key=order.index)
        if first != longest:
            problems.append(f"{name}: {first} is replaced before {longest} and would eat it")
    for variant in (base_values(["Front", "Back door", "", "Yard"]), sample_thumbs_values()):
        page = build(text, order, variant)
        if "%%" in page:
            problems.append(f"{name}: a %% survives the build")
        scan = PageScan()
        scan.feed(page)
        for url in scan.links + scan.urls:
            check_url(name, url, problems, variant)
        for url in re.findall(r'url\("([^"]+)"\)', page):
            check_url(name, url, problems, variant)
        for form in scan.forms:
            query = "&".join(f"{f['name']}={f.get('value', '')}" for f in form["fields"] if "name" in f)
            check_url(name, form["action"] + "?" + query, problems, variant)
        for kind, attrs, label in scan.controls:
            named = label or attrs.get("aria-label") or attrs.get("type") == "hidden"
            if attrs.get("aria-labelledby"):
                named = all(scan.ids.get(i) for i in attrs["aria-labelledby"].split())
            if not named and attrs.get("tabindex") != "-1":
                problems.append(f"{name}: {kind} without an accessible name: {attrs}")
    check_style_links(name, scan, problems)
    check_icons(name, scan, problems)
    if name == "site.html":
        if not re.search(r"<body[^>]*%%ScriptMode>", text):
            problems.append("site.html: %%ScriptMode is not the end of the body tag")
        if "window.svf_setup = function" not in read(SCRIPT):
            problems.append(f"site.html: svf_setup is not defined in {SCRIPT}")


def check_style_links(name, scan, problems):
    """A page links the shared style sheet once, before its own style; a standalone page links nothing relative."""
    sheets = [href for href, _ in scan.sheets]
    if name in STANDALONE:
        if sheets:
            problems.append(f"{name}: links {sheets}, which a visitor who is not admitted gets as this page")
        relative = [u for u in scan.links + scan.urls if not u.startswith(("/", "#", "data:"))]
        if relative:
            problems.append(f"{name}: relative links break where this page answers a deeper path: {relative}")
    elif sheets != [STYLE_SHEET]:
        problems.append(f"{name}: must link {STYLE_SHEET} once, found {sheets}")
    elif scan.sheets[0][1]:
        problems.append(f"{name}: {STYLE_SHEET} is linked after the page's own style and would override it")


def icon_names():
    try:
        scan = PageScan()
        scan.feed(read(ICONS))
        return scan.symbols
    except (FileNotFoundError, UnicodeDecodeError):
        return set()  # told by check_served_file


def check_icons(name, scan, problems):
    """Every icon a page draws is in the page (standalone pages) or in the shared icons file (the others)."""
    source, known = ("", scan.symbols) if name in STANDALONE else (ICONS, icon_names())
    for href in scan.uses:
        file, _, symbol = href.partition("#")
        if file != source or symbol not in known:
            problems.append(f"{name}: icon {href!r} is not a symbol of {source or 'this page'}")


def check_served_file(name, problems):
    """A file the pages link, which the engine sends as it is."""
    try:
        text = read(name)
    except FileNotFoundError:
        problems.append(f"{name}: missing, and the pages link it")
        return
    except UnicodeDecodeError as e:
        problems.append(f"{name}: not ASCII ({e}); the engine sends bytes without a character set")
        return
    if "%%" in text:
        problems.append(f"{name}: a %% reaches the browser, the engine sends this file as it is")
    for url in re.findall(r'url\("([^"]+)"\)', text):
        check_url(name, url, problems)


def sample_thumbs_values():
    values = base_values(["", "", "", ""])
    values.update({"%%ScriptMode": "", "%%CommandScripts": "enablescripts", "%%Lang_ControlScripts": "Scripts On",
                   "%%CommandMode": "modesnaps", "%%Lang_ControlMode": "Snaps mode", "%%SiteId": "",
                   "%%Snap": "snapshot__20261211_093000.jpg", "%%WidthSnap": "320", "%%HeightSnap": "240",
                   "%%WidthMap": "160", "%%Current": "20261211_093000", "%%Status": "History",
                   "%%VideoURL": "http://:6001"})
    return values


def check():
    problems = []
    for name in ORDER:
        try:
            text = read(name)
        except UnicodeDecodeError as e:
            problems.append(f"{name}: not ASCII ({e}); the engine sends bytes without a character set")
            continue
        if synced(text) != text:
            problems.append(f"{name}: shared head out of date, run: {sys.argv[0]} sync")
        check_page(name, text, problems)
    for name in (STYLE_SHEET, SCRIPT, ICONS, "favicon.svg"):
        check_served_file(name, problems)
    for blank, size in (("blank_now.jpg", "640x480"), ("blank_thu.jpg", "320x240")):
        out = subprocess.run(["identify", "-format", "%wx%h", os.path.join(HTML_DIR, blank)],
                             capture_output=True, text=True)
        if out.stdout != size:
            problems.append(f"{blank}: expected {size}, found {out.stdout or out.stderr.strip()}")
    for p in problems:
        print(p)
    print("templates:", "OK" if not problems else f"{len(problems)} problem(s)")
    return 1 if problems else 0


# --------------------------------------------------------------------------------------------- render

SAMPLES = {
    # file name: (template, values)
    "index.html": ("index.html", {}),
    "index-noscripts-noname.html": ("index.html", {
        "%%UserName": "", "%%CommandScripts": "enablescripts", "%%Lang_ControlScripts": "Scripts On",
        "%%SiteName3": "", "%%SiteName4": ""}),
    "logout.html": ("logout.html", {}),
    "video.html": ("video.html", {"%%VideoURL": "sample-video.jpg", "%%Status": "Realtime video"}),
    "video-unreachable.html": ("video.html", {"%%VideoURL": "http://127.0.0.1:9", "%%Status": "Realtime video"}),
    "site-live.html": ("site.html", {}),
    "site-history.html": ("site.html", {
        "%%Snap": "snapshot_2_20261211_093000.jpg", "%%Current": "20261211_093000", "%%Status": "History"}),
    "site-thumbs-noscripts.html": ("site.html", {
        "%%ScriptMode": "", "%%CommandScripts": "enablescripts", "%%Lang_ControlScripts": "Scripts On",
        "%%CommandMode": "modesnaps", "%%Lang_ControlMode": "Snaps mode", "%%Snap": "snapshot_2_20261211_093000.jpg",
        "%%WidthSnap": "320", "%%HeightSnap": "240", "%%WidthMap": "160", "%%Current": "20261211_093000",
        "%%Status": "Search succesful"}),
    "site-live-noscripts.html": ("site.html", {
        "%%ScriptMode": "", "%%CommandScripts": "enablescripts", "%%Lang_ControlScripts": "Scripts On"}),
    "site-missing.html": ("site.html", {"%%Snap": "blank_now.jpg", "%%Status": "Last snapshot"}),
}


def sample_picture(path, size, label, hue):
    subprocess.run(["convert", "-size", size, f"gradient:hsl({hue},45%,55%)-hsl({hue},35%,18%)",
                    "-fill", "#0b1120aa", "-draw", "rectangle 0,%d %s" % (int(size.split("x")[1]) * 0.72,
                                                                             size.replace("x", ",")),
                    "-fill", "white", "-font", "DejaVu-Sans", "-gravity", "southwest", "-pointsize", str(int(size.split("x")[0]) // 32),
                    "-annotate", "+12+10", label, "-quality", "85", path], check=True)


def render(out):
    os.makedirs(out, exist_ok=True)
    names = ["Front entrance", "Back door", "Car park", "Warehouse"]
    for n, name in enumerate(names, 1):
        sample_picture(os.path.join(out, f"snapshot_{n}_now.jpg"), "640x480", f"{name}  12.12.2026 17:02:11",
                       190 + n * 25)
    sample_picture(os.path.join(out, "snap.jpg"), "640x480", "live", 215)
    sample_picture(os.path.join(out, "snapshot_2_20261211_093000.jpg"), "640x480", "Back door  11.12.2026 09:30:00",
                   40)
    sample_picture(os.path.join(out, "sample-video.jpg"), "640x480", "Back door  video", 260)
    for name in sorted(set(os.listdir(HTML_DIR)) - set(ORDER)):  # what the engine serves as it is
        if os.path.isfile(os.path.join(HTML_DIR, name)):
            shutil.copyfile(os.path.join(HTML_DIR, name), os.path.join(out, name))
    for sample, (template, overrides) in SAMPLES.items():
        values = base_values(names)
        values.update(overrides)
        page = build(read(template), ORDER[template], values)
        with open(os.path.join(out, sample), "w", encoding="ascii", newline="") as f:
            f.write(page)
    print("rendered into", out)


def shots(out):
    render(out)
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "8765"], cwd=out,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        import time
        time.sleep(0.5)
        for sample in SAMPLES:
            for label, size in (("phone", "390,844"), ("desktop", "1280,800")):
                png = os.path.join(out, f"{sample[:-5]}-{label}.png")
                profile = tempfile.mkdtemp()
                subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                "--disable-sync", "--hide-scrollbars", f"--user-data-dir={profile}",
                                f"--window-size={size}", f"--screenshot={png}", "--virtual-time-budget=1500",
                                f"http://127.0.0.1:8765/{sample}"], check=True, capture_output=True)
                print(png)
    finally:
        server.terminate()
        server.wait()


def main(argv):
    if len(argv) >= 2 and argv[1] == "sync":
        sync()
        return 0
    if len(argv) >= 2 and argv[1] == "check":
        return check()
    if len(argv) == 3 and argv[1] in ("render", "shots"):
        (render if argv[1] == "render" else shots)(argv[2])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
