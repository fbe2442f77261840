"""Remote viewers of a soak: each comes from an address of its own on 127.0.0.0/8 and makes visits
over plain HTTP or HTTPS as a browser does: a login (Basic credentials, a new session), the index,
sites, snapshot steps, live pictures, the status, the video page, the style sheet revalidated, now
and then a new connection, then a logout or simply going away. Every reply is checked; whatever is
not what a browser expects is a failure, kept with its reason."""
import base64
import http.client
import random
import re
import threading
import time
from collections import Counter

INDEX_TITLE = b"<title>Direct video surveillance</title>"
JPEG_START = b"\xff\xd8"
REQUEST_SECONDS = 30  # a reply not complete by then is a failure
KEPT_FAILURES = 1000  # texts kept per day and in all; every failure is counted
STEP_COMMANDS = ["prevsnap", "prevsnap", "nextsnap", "prevday", "nextday"]


class Stats:
    """What every viewer did, per simulated day and in all; shared by the viewers' threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.day = Counter()
        self.total = Counter()
        self.day_failures, self.failures = [], []

    def count(self, what, amount=1):
        with self.lock:
            self.day[what] += amount
            self.total[what] += amount

    def fail(self, who, what, reason):
        failure = f"{time.strftime('%H:%M:%S')} {who}: {what}: {reason}"
        with self.lock:
            self.day["failed"] += 1
            self.total["failed"] += 1
            for kept in (self.day_failures, self.failures):
                if len(kept) < KEPT_FAILURES:
                    kept.append(failure)

    def take_day(self):
        with self.lock:
            day, failures = self.day, self.day_failures
            self.day, self.day_failures = Counter(), []
            return day, failures


class Endpoint:
    def __init__(self, scheme, port, ssl_context=None):
        self.scheme, self.port, self.ssl_context = scheme, port, ssl_context

    def connect(self, source_address):
        if self.scheme == "https":
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=REQUEST_SECONDS,
                                               source_address=(source_address, 0), context=self.ssl_context)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_SECONDS,
                                          source_address=(source_address, 0))


def basic(name, password):
    return "Basic " + base64.b64encode(f"{name}:{password}".encode("latin-1")).decode()


class Browser:
    """One kept connection, a session cookie and Basic credentials, as a browser holds them."""

    def __init__(self, who, endpoint, address, stats, account):
        self.who, self.endpoint, self.address, self.stats = who, endpoint, address, stats
        self.authorization = basic(*account)
        self.connection = None
        self.cookie = None
        self.etags = {}

    def close(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None

    def get(self, path, check, extra_headers=None):
        """One request; answers the body when the reply passes check (None: it failed, as recorded)."""
        headers = {"Authorization": self.authorization, "Connection": "keep-alive"}
        if self.cookie:
            headers["Cookie"] = "IDHTTPSESSIONID=" + self.cookie
        headers.update(extra_headers or {})
        self.stats.count("requests")
        self.stats.count(self.endpoint.scheme)
        try:
            if self.connection is None:
                self.connection = self.endpoint.connect(self.address)
            self.connection.request("GET", path, headers=headers)
            reply = self.connection.getresponse()
            body = reply.read()
        except (OSError, http.client.HTTPException) as error:
            self.close()
            self.stats.fail(self.who, f"{self.endpoint.scheme} {path}", f"{type(error).__name__}: {error}")
            return None
        for header, value in reply.getheaders():
            if header.lower() == "set-cookie" and value.startswith("IDHTTPSESSIONID="):
                self.cookie = value.split("=", 1)[1].split(";")[0]
                self.stats.count("sessions")
        if reply.getheader("Connection", "").lower() == "close":
            self.close()
        problem = check(reply, body)
        if problem:
            self.stats.fail(self.who, f"{self.endpoint.scheme} {path}", f"{reply.status}: {problem}")
            return None
        if reply.getheader("ETag"):
            self.etags[path] = reply.getheader("ETag")
        return body


def page(marker=None):
    def check(reply, body):
        if reply.status != 200:
            return "not 200"
        if not reply.getheader("Content-Type", "").startswith("text/html"):
            return f"type {reply.getheader('Content-Type')}"
        if marker is not None and marker not in body:
            return f"no {marker!r} in {body[:80]!r}"
        return None
    return check


def picture(reply, body):
    if reply.status != 200:
        return "not 200"
    if reply.getheader("Content-Type") != "image/jpeg" or not body.startswith(JPEG_START):
        return f"not a JPEG ({reply.getheader('Content-Type')}, {len(body)} bytes)"
    return None


def step_picture(reply, body):
    # The deleter may take a stored picture between the step and its sending: a step then answers
    # 200 without a body, as the route does for any missing picture.
    if reply.status == 200 and not body:
        return None
    return picture(reply, body)


def unchanged_or_fresh(reply, body):
    return None if reply.status in (200, 304) else "neither 200 nor 304"


def refused(reply, body):
    if reply.status != 401 or "Basic" not in reply.getheader("WWW-Authenticate", ""):
        return "not 401 with a Basic challenge"
    return None


class Viewer(threading.Thread):
    def __init__(self, number, endpoint, address, accounts, stats, stopping, sites=4, pause=0.15):
        super().__init__(name=f"viewer {number}", daemon=True)
        self.who = f"viewer {number} ({endpoint.scheme}, {address})"
        self.endpoint, self.address, self.accounts = endpoint, address, accounts
        self.stats, self.stopping, self.sites, self.pause = stats, stopping, sites, pause
        self.random = random.Random(number)

    def run(self):
        while not self.stopping.is_set():
            self.visit()

    def visit(self):
        browser = Browser(self.who, self.endpoint, self.address, self.stats, self.random.choice(self.accounts))
        self.stats.count("visits")
        try:
            if browser.get("/", page(INDEX_TITLE)) is None:
                self.stopping.wait(1.0)  # as a person would before trying again
                return
            if browser.cookie is None:
                self.stats.fail(self.who, "login", "no session cookie")
                return
            for _ in range(self.random.randint(3, 30)):
                if self.stopping.wait(self.random.uniform(0, self.pause)):
                    return
                self.step(browser)
            if self.random.random() < 0.6:
                if browser.get("/logout.html", page()) is not None:
                    self.stats.count("logouts")
            # Otherwise the viewer simply goes: the session ends when its time is out.
        finally:
            browser.close()

    def step(self, browser):
        site = self.random.randint(1, self.sites)
        action = self.random.choices(
            ["site", "step", "status", "live", "mode", "video", "index", "style", "reconnect"],
            weights=[3, 6, 2, 4, 1, 1, 1, 1, 1])[0]
        if action == "site":
            browser.get(f"/site.html?index={site}", page())
        elif action == "step":
            browser.get(f"/snap.jpg?index={site}&command={self.random.choice(STEP_COMMANDS)}", step_picture)
        elif action == "status":
            browser.get("/request.html", lambda reply, body: None if reply.status == 200 else "not 200")
        elif action == "live":
            browser.get(f"/snapshot_{site}_now.jpg", picture)
        elif action == "mode":
            browser.get(f"/site.html?index={site}&command={self.random.choice(['modethumbs', 'modesnaps'])}",
                        page())
        elif action == "video":
            browser.get(f"/video.html?index={site}", page())
        elif action == "index":
            browser.get("/index.html", page(INDEX_TITLE))
        elif action == "style":
            etag = browser.etags.get("/sentrovel.css")
            browser.get("/sentrovel.css", unchanged_or_fresh, {"If-None-Match": etag} if etag else None)
        else:
            browser.close()


class WrongPasswordVisitor(threading.Thread):
    """Someone trying passwords from an address of its own: always refused, never let in."""

    def __init__(self, endpoint, address, account_name, stats, stopping, every=2.0):
        super().__init__(name="wrong password", daemon=True)
        self.endpoint, self.address, self.account_name = endpoint, address, account_name
        self.stats, self.stopping, self.every = stats, stopping, every

    def run(self):
        attempt = 0
        while not self.stopping.wait(self.every):
            attempt += 1
            browser = Browser(f"wrong password ({self.address})", self.endpoint, self.address, self.stats,
                              (self.account_name, f"not-the-password-{attempt}"))
            if browser.get("/", refused) is not None:
                self.stats.count("refused logins")
            browser.close()


def site_names_shown(body):
    """The text of the index page, for finding a site's name in it."""
    return re.sub(rb"\s+", b" ", body).decode("latin-1")
