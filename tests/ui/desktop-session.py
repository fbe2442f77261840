#!/usr/bin/env python3
"""The real program on a real X desktop: Xvfb with a notification area from Debian (trayer).

Its icon appears in the notification area with the main window hidden; a click on the icon
shows the window; the toolbar opens every dialog, which is photographed (in English, then in
German) and closed again with Escape (the edit dialog alone first); the icon comes back when
the notification area is restarted; the tray menu's Close (in English) and SIGTERM (in German,
with the menu open) end the program with its closing banner and exit code 0.

    desktop-session.py --program build/sentrovel --central-sim build/central-sim \
                       --artifacts build/test-artifacts/desktop
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

LIMIT = 30  # seconds for anything to happen; generous for a loaded machine

# The main window's top bar: flat buttons 69 pixels wide from its left edge, 2 pixels in.
TOP_BAR_BUTTONS = {"users": 1, "settings": 2, "about": 3}
# The users dialog (404 by 436): its button row runs along the bottom, "Edit user" first.
USERS_EDIT_BUTTON = (8 + 20, 436 - 8 - 20)

CAPTIONS = {
    "en": {"main": r"Morvena - Sentrovel  ::  1\.0\.43", "settings": r"^ ?Settings  ::",
           "users": r"^ ?Users accounts  ::", "edit": r"^ ?Edit user  ::", "about": r"^ ?Information  ::"},
    "de": {"main": r"Morvena - Sentrovel  ::  1\.0\.43", "settings": r"^ ?Einstellungen  ::",
           "users": r"^ ?Benutzerkonten  ::", "edit": r"^ ?Benutzer bearbeiten  ::", "about": r"^ ?Information  ::"},
}
LANGUAGE_IDS = {"en": 1033, "de": 1031}


class Failure(Exception):
    pass


def wait_for(what, condition, limit=LIMIT):
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Desktop:
    """An X server of its own (Xvfb picks a free display) and the tools that look at it."""

    def __init__(self, folder):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=open(os.path.join(folder, "xvfb.log"), "w"))
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY")}
        self.env["DISPLAY"] = ":" + number
        self.folder = folder
        self.tray = None

    def start_notification_area(self):
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
             "--SetDockType", "true"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "trayer.log"), "a"))
        return wait_for("the notification area", lambda: self.notification_area())

    def stop_notification_area(self):
        self.tray.terminate()
        self.tray.wait(LIMIT)
        wait_for("the notification area to go", lambda: not self.notification_area())

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=LIMIT).stdout

    def tree(self):
        return self.run("xwininfo", "-root", "-tree").splitlines()

    def notification_area(self):
        """The trayer panel's window id, once it is shown."""
        for line in self.tree():
            found = re.match(r'\s*(0x[0-9a-f]+) "panel": \("panel" "trayer"\)', line)
            if found:
                return found.group(1)
        return None

    def icon_in_notification_area(self, pid):
        """The id of a window of the program embedded in the notification area, if any."""
        lines = self.tree()
        for index, line in enumerate(lines):
            if re.match(r'\s*0x[0-9a-f]+ "panel": \("panel" "trayer"\)', line):
                depth = len(line) - len(line.lstrip())
                for inner in lines[index + 1:]:
                    if inner.strip() and len(inner) - len(inner.lstrip()) <= depth:
                        break
                    found = re.match(r'\s*(0x[0-9a-f]+) .*\("sentrovel" "Sentrovel"\)', inner)
                    if found and self.window_pid(found.group(1)) == pid:
                        return found.group(1)
        return None

    def window_pid(self, window):
        found = re.search(r"= (\d+)", self.run("xprop", "-id", window, "_NET_WM_PID"))
        return int(found.group(1)) if found else None

    def visible_window(self, caption):
        ids = self.run("xdotool", "search", "--onlyvisible", "--name", caption).split()
        return ids[0] if ids else None

    def geometry(self, window):
        info = self.run("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def click(self, x, y, button=1):
        self.run("xdotool", "mousemove", str(x), str(y))
        self.run("xdotool", "click", str(button))

    def click_middle(self, window, button=1):
        x, y, width, height = self.geometry(window)
        self.click(x + width // 2, y + height // 2, button)

    def escape(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(window))
        self.run("xdotool", "key", "Escape")

    def screenshot(self, window, path):
        """Once the window's picture is settled: two captures in a row alike."""
        def capture():
            self.run("import", "-window", str(window), "rgb:" + path + ".rgb")
            with open(path + ".rgb", "rb") as pixels:
                return pixels.read()
        previous = [capture()]

        def settled():
            current = capture()
            alike = current == previous[0] and len(current) > 0
            previous[0] = current
            return alike
        wait_for("the window's picture to settle", settled)
        os.remove(path + ".rgb")
        self.run("import", "-window", str(window), path)

    def close(self):
        for process in (self.tray, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                process.wait(LIMIT)


class Program:
    """The engine with its windows, in data and runtime folders of its own."""

    def __init__(self, desktop, arguments, folder, language, central_url):
        self.data = os.path.join(folder, "data")
        morvena = os.path.join(self.data, "Morvena")
        runtime = os.path.join(folder, "runtime")
        os.makedirs(morvena)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(morvena, "Installation.ini"), "w") as identity:
            identity.write("[Installation]\nInstallationId=DESK-1\nCustomerId=C1\nCustomerKey=K1\n"
                           "WebUser=viewer\nWebPassword=viewer\nHostId=desk-host\n")
        with open(os.path.join(morvena, "Engine.ini"), "w") as settings:
            settings.write("[General]\nLanguage=%d\n[HTTP]\nHTTPServerActive=1\nHTTPServerPort=%d\n"
                           "[IPCheck]\nIPServer=%s\n" % (LANGUAGE_IDS[language], free_port(), central_url))
        self.log = os.path.join(morvena, "Logs", "Log-Engine.txt")
        env = dict(desktop.env, XDG_DATA_HOME=self.data, XDG_RUNTIME_DIR=runtime)
        self.process = subprocess.Popen([arguments.program, "--message-poll-ms", "200"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "stderr"), "w"))

    def log_text(self):
        try:
            with open(self.log, encoding="latin-1") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(LIMIT)


def ends_with_closing_banner(log):
    rule = "LOG: " + "=" * 47
    last = [line.rstrip() for line in log.splitlines()[-4:]]
    return (len(last) == 4 and last[0].endswith(rule) and last[1].endswith("LOG: Closing application")
            and last[2].endswith(rule) and last[3].endswith("LOG:"))


def accepts(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def say(text):
    print("desktop-session: " + text, flush=True)


def session(desktop, arguments, language, central_url, folder, english):
    captions = CAPTIONS[language]
    shot = lambda name: os.path.join(arguments.artifacts, "%s-%s.png" % (name, language))
    program = Program(desktop, arguments, folder, language, central_url)
    try:
        icon = wait_for("the program's icon in the notification area",
                        lambda: desktop.icon_in_notification_area(program.process.pid))
        say("%s: icon %s in the notification area" % (language, icon))
        if desktop.visible_window(captions["main"]):
            raise Failure("the main window is shown at start (StartMinimizedTray is on by default)")

        desktop.click_middle(icon)
        main = wait_for("the main window after a click on the icon", lambda: desktop.visible_window(captions["main"]))
        say("%s: a click on the icon shows the main window %s" % (language, main))
        wait_for("the first IP check", lambda: "Next checkout in" in program.log_text())
        desktop.screenshot(main, shot("main-window"))

        x, y, _, _ = desktop.geometry(main)
        for dialog in ("settings", "about", "users"):
            desktop.click(x + 2 + 69 * TOP_BAR_BUTTONS[dialog] + 34, y + 2 + 23)
            window = wait_for("the %s dialog" % dialog, lambda: desktop.visible_window(captions[dialog]))
            desktop.screenshot(window, shot(dialog + "-dialog"))
            if dialog == "users":
                ux, uy, _, _ = desktop.geometry(window)
                desktop.click(ux + USERS_EDIT_BUTTON[0], uy + USERS_EDIT_BUTTON[1])
                edit = wait_for("the edit dialog", lambda: desktop.visible_window(captions["edit"]))
                desktop.screenshot(edit, shot("edit-user-dialog"))
                desktop.escape(edit)
                wait_for("Escape to close the edit dialog", lambda: not desktop.visible_window(captions["edit"]))
                if not desktop.visible_window(captions["users"]):
                    raise Failure("Escape in the edit dialog closed the users dialog too")
            desktop.escape(window)
            wait_for("Escape to close the %s dialog" % dialog, lambda: not desktop.visible_window(captions[dialog]))
        say("%s: every dialog photographed and closed with Escape" % language)

        if english:
            desktop.stop_notification_area()
            desktop.start_notification_area()
            icon = wait_for("the icon in the restarted notification area",
                            lambda: desktop.icon_in_notification_area(program.process.pid))
            say("the icon is back in the restarted notification area as %s" % icon)

        before = set(desktop.run("xdotool", "search", "--onlyvisible", "--class", "sentrovel").split())
        desktop.click_middle(icon, button=3)
        menu = wait_for("the tray menu", lambda: next(iter(
            set(desktop.run("xdotool", "search", "--onlyvisible", "--class", "sentrovel").split()) - before), None))
        desktop.screenshot(menu, shot("tray-menu"))
        if english:
            desktop.click_middle(menu)
        else:
            program.process.send_signal(signal.SIGTERM)
        ending = "the tray menu's Close" if english else "SIGTERM"
        code = wait_for("the program to end after " + ending,
                        lambda: program.process.poll() is not None and (program.process.returncode,))
        if code != (0,):
            raise Failure("the program ended with exit code %d" % code[0])
        if not ends_with_closing_banner(program.log_text()):
            raise Failure("the log does not end with the closing banner")
        say("%s: %s ends the program with the closing banner" % (language, ending))
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--central-sim", required=True)
    parser.add_argument("--artifacts", required=True)
    arguments = parser.parse_args()
    for tool in ("Xvfb", "trayer", "xdotool", "xwininfo", "xprop", "import"):
        if not shutil.which(tool):
            raise Failure(tool + " is missing: scripts/setup installs it")
    os.makedirs(arguments.artifacts, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="sentrovel-desktop-")
    desktop = Desktop(folder)
    central = None
    try:
        desktop.start_notification_area()
        port = free_port()
        central = subprocess.Popen([arguments.central_sim, "--port", str(port), "--data",
                                    os.path.join(folder, "central-sim"), "--account", "remote=remote"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the central-server simulator", lambda: accepts(port))
        central_url = "http://127.0.0.1:%d" % port
        for language in ("en", "de"):
            session(desktop, arguments, language, central_url, os.path.join(folder, language), language == "en")
        say("screenshots in " + arguments.artifacts)
    finally:
        if central:
            central.terminate()
            central.wait(LIMIT)
        desktop.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("desktop-session: FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
