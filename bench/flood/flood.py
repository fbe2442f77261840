"""The floods of run-flood-bench against a running engine, while a logged-in viewer browses the site
over HTTPS from 127.0.0.1: a login (Basic credentials, a session cookie), then a site's page, snapshot
steps and live pictures, one request every few milliseconds. The attackers come from other loopback
addresses. The viewer first browses the idle engine; that is the reference every phase is read against.

  flood.py PORT HTTPS_PORT ENGINE_PID LOG_FILE CERTIFICATE CREDENTIALS IDLE_SECONDS SECONDS PHASES
           SESSION_TIMEOUT

PHASES: comma-separated; each phase is one attack or several joined by "+", run at once; "mixed" is
every attack at once.
"""
import base64
import http.client
import multiprocessing
import os
import selectors
import socket
import ssl
import statistics
import sys
import time

(PORT, HTTPS_PORT, PID) = (int(value) for value in sys.argv[1:4])
LOG_FILE, CERTIFICATE, CREDENTIALS = sys.argv[4:7]
IDLE_SECONDS, SECONDS = float(sys.argv[7]), float(sys.argv[8])
PHASES = sys.argv[9].split(",")
SESSION_TIMEOUT = float(sys.argv[10])
ATTACKER_ADDRESSES = [f"127.0.0.{n}" for n in range(2, 10)]
AUTHORIZATION = "Basic " + base64.b64encode(CREDENTIALS.encode()).decode()
VIEWER_INTERVAL = 0.005
NEW_CONNECTION_EVERY = 10  # as a browser opens fresh connections now and then
VIEWER_WAIT = 3.0  # a request not answered by then counts as unanswered
RECONNECTS_PER_SECOND = 1000
SITES = 4
TARGET_P99_MS = 20
TARGET_MEMORY_MB = 100
ATTACKER_NICENESS = 10


def engine_status():
    """Threads, open descriptors and resident memory (KiB) of the engine."""
    fields = {}
    with open(f"/proc/{PID}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return {"threads": int(fields["Threads"][0]), "fds": len(os.listdir(f"/proc/{PID}/fd")),
            "rss": int(fields["VmRSS"][0])}


def viewer_walk():
    """What the viewer asks for, in turn: each site's page, three steps back and one forward through
    its stored snapshots, the picture at its position and the live picture."""
    while True:
        for site in range(1, SITES + 1):
            yield f"/site.html?index={site}", "text/html"
            for command in ("prevsnap", "prevsnap", "prevsnap", "nextsnap"):
                yield f"/snap.jpg?index={site}&command={command}", "image/jpeg"
            yield f"/snap.jpg?index={site}", "image/jpeg"
            yield f"/snapshot_{site}_now.jpg", "image/jpeg"


def viewer(results, stop):
    """A logged-in browser over HTTPS: a request every few ms on a kept connection, now and then on a
    new one. Each sample: (sent at, milliseconds, answered as expected, its session was replaced)."""
    context = ssl.create_default_context(cafile=CERTIFICATE)
    context.check_hostname = False  # the certificate names the computer, the viewer dials 127.0.0.1
    samples = []
    connection, cookie = None, None
    walk = viewer_walk()
    path, content_type = "/", "text/html"  # the login
    late = 0.0
    while not stop.is_set():
        if len(samples) % NEW_CONNECTION_EVERY == 0 and connection is not None:
            connection.close()
            connection = None
        headers = {"Authorization": AUTHORIZATION, "Connection": "keep-alive"}
        if cookie:
            headers["Cookie"] = "IDHTTPSESSIONID=" + cookie
        start = time.monotonic()
        answered, replaced, fresh = False, False, connection is None
        try:
            if connection is None:
                connection = http.client.HTTPSConnection("127.0.0.1", HTTPS_PORT, timeout=VIEWER_WAIT,
                                                         context=context, source_address=("127.0.0.1", 0))
            connection.request("GET", path, headers=headers)
            reply = connection.getresponse()
            body = reply.read()
            answered = (reply.status == 200 and reply.getheader("Content-Type", "").startswith(content_type)
                        and (content_type != "image/jpeg" or body.startswith(b"\xff\xd8")))
            for name, value in reply.getheaders():
                if name.lower() == "set-cookie" and value.startswith("IDHTTPSESSIONID="):
                    replaced = cookie is not None
                    cookie = value.split("=", 1)[1].split(";")[0]
            if reply.getheader("Connection", "").lower() == "close":
                connection.close()
                connection = None
        except (OSError, http.client.HTTPException):
            if connection is not None:
                connection.close()
            connection = None
        samples.append((start, (time.monotonic() - start) * 1000, answered, replaced, fresh, path, late))
        path, content_type = next(walk)
        slept = time.monotonic()
        time.sleep(VIEWER_INTERVAL)
        late = (time.monotonic() - slept - VIEWER_INTERVAL) * 1000
    results.send(samples)


class Attack:
    """Many connections of one kind from the attacker addresses, reopened when the engine drops them.
    Kinds: silent (connects, sends nothing), slowloris (a head that never ends), nonreader (one request
    for a picture, never reads), pipeline (requests until the socket is full, never reads), sessions
    (requests without a cookie, each a new session), held (a payload as fast as taken, then nothing:
    a form body 1 byte short, a half ClientHello), handshakes (full TLS handshakes, one after another)."""

    def __init__(self, selector, kind, count, payload=b"", port=PORT):
        self.selector, self.kind, self.count, self.payload, self.port = selector, kind, count, payload, port
        self.sockets, self.dropped, self.opened, self.to_reopen = {}, 0, 0, 0
        self.replies = 0
        if kind == "handshakes":
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            self.tls.check_hostname = False
            self.tls.verify_mode = ssl.CERT_NONE

    def start(self):
        for n in range(self.count):
            self.open(ATTACKER_ADDRESSES[n % len(ATTACKER_ADDRESSES)])

    def open(self, source):
        sock = socket.socket()
        sock.setblocking(False)
        if self.kind in ("pipeline", "nonreader"):
            # A small receive window: replies pile up in the engine, not in this machine's memory.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        sock.bind((source, 0))
        sock.connect_ex(("127.0.0.1", self.port))
        self.sockets[sock] = {"source": source, "sent": 0, "buffer": b"", "next_trickle": time.monotonic() + 1}
        # A client that never reads hears of its end when a write fails.
        events = selectors.EVENT_WRITE if self.kind in ("pipeline", "nonreader", "handshakes") \
            else selectors.EVENT_READ
        if self.kind in ("slowloris", "sessions", "held"):
            events |= selectors.EVENT_WRITE
        self.selector.register(sock, events, self)
        self.opened += 1

    def drop(self, sock, by_engine=True):
        state = self.sockets.pop(sock)
        if state.get("registered", True):
            self.selector.unregister(sock)
        sock.close()
        self.dropped += by_engine
        self.to_reopen += 1
        return state

    def event(self, sock, mask):
        state = self.sockets.get(sock)
        if state is None:
            return
        try:
            if self.kind == "handshakes":
                self.handshake(sock, state)
                return
            if mask & selectors.EVENT_READ:
                data = sock.recv(65536)
                if not data:
                    raise ConnectionError("closed")
                if self.kind == "sessions":
                    state["buffer"] += data
                    self.count_replies(sock, state)
            if mask & selectors.EVENT_WRITE:
                self.write(sock, state)
        except OSError:
            self.drop(sock)

    def write(self, sock, state):
        if self.kind == "slowloris":
            sock.send(b"GET /index.html HTTP/1.1\r\nHost: engine\r\n")
            self.selector.modify(sock, selectors.EVENT_READ, self)
        elif self.kind == "pipeline":
            try:
                while True:  # until the socket is full: the engine stops reading while its reply waits
                    sent = sock.send(self.payload)
                    state["sent"] += sent
                    if sent < len(self.payload):
                        break
            except BlockingIOError:
                pass
        elif self.kind == "nonreader":
            sock.send(self.payload)
            self.selector.unregister(sock)  # it sits: neither reads nor writes again
            state["registered"] = False
        elif self.kind == "sessions":
            sock.send(self.payload)
            self.selector.modify(sock, selectors.EVENT_READ, self)
        elif self.kind == "held":
            # All of its payload as fast as the engine takes it, then nothing more: it holds.
            try:
                while state["sent"] < len(self.payload):
                    state["sent"] += sock.send(self.payload[state["sent"]:state["sent"] + 262144])
            except BlockingIOError:
                return
            self.selector.modify(sock, selectors.EVENT_READ, self)

    def handshake(self, sock, state):
        """Connected: wraps the socket in TLS and drives its handshake; once done, starts another."""
        if not isinstance(sock, ssl.SSLSocket):
            if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                raise ConnectionError("refused")
            self.selector.unregister(sock)
            del self.sockets[sock]
            try:
                sock = self.tls.wrap_socket(sock, do_handshake_on_connect=False)
            except OSError:  # reset before the handshake began
                sock.close()
                self.dropped += 1
                self.to_reopen += 1
                return
            self.sockets[sock] = state
            self.selector.register(sock, selectors.EVENT_WRITE, self)
        try:
            sock.do_handshake()
        except ssl.SSLWantReadError:
            self.selector.modify(sock, selectors.EVENT_READ, self)
            return
        except ssl.SSLWantWriteError:
            self.selector.modify(sock, selectors.EVENT_WRITE, self)
            return
        except OSError:  # closed by the engine: the wrapped socket is the one to drop, not the one the event named
            self.drop(sock)
            return
        self.replies += 1
        self.drop(sock, by_engine=False)
        self.to_reopen -= 1
        self.open(state["source"])  # the next at once: handshakes are the attack, not a reconnection

    def count_replies(self, sock, state):
        while b"\r\n\r\n" in state["buffer"]:
            head_end = state["buffer"].index(b"\r\n\r\n") + 4
            head = state["buffer"][:head_end].decode("latin-1")
            length = int(head.lower().split("content-length:")[1].split("\r\n")[0])
            if len(state["buffer"]) < head_end + length:
                return
            state["buffer"] = state["buffer"][head_end + length:]
            self.replies += 1
            sock.send(self.payload)

    def tick(self, now, reopen_budget):
        if self.kind == "slowloris":
            for sock, state in list(self.sockets.items()):
                if now >= state["next_trickle"]:
                    state["next_trickle"] = now + 1
                    try:
                        sock.send(b"X-Pad: 1\r\n")
                    except OSError:
                        self.drop(sock)
        reopen = min(self.to_reopen, reopen_budget)
        for n in range(reopen):
            self.open(ATTACKER_ADDRESSES[(self.opened + n) % len(ATTACKER_ADDRESSES)])
        self.to_reopen -= reopen
        return reopen

    def stop(self):
        for sock, state in list(self.sockets.items()):
            if state.get("registered", True):
                self.selector.unregister(sock)
            sock.close()
        self.sockets.clear()


class SessionCount:
    """Live sessions from the engine's log: lines of sessions started less lines of sessions ended."""

    def __init__(self):
        self.started = self.ended = 0
        self.offset, self.inode, self.partial = 0, None, b""

    def update(self):
        try:
            stat = os.stat(LOG_FILE)
        except FileNotFoundError:
            return self.live()
        if stat.st_ino != self.inode or stat.st_size < self.offset:
            self.offset, self.inode, self.partial = 0, stat.st_ino, b""
        with open(LOG_FILE, "rb") as log:
            log.seek(self.offset)
            data = self.partial + log.read()
            self.offset = log.tell()
        lines = data.split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            if b"THR: Session started at " in line:
                self.started += 1
            elif b"THR: ... session ended at " in line:
                self.ended += 1
        return self.live()

    def live(self):
        return self.started - self.ended


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def run_phase(name, attack_factories, session_count, settle):
    selector = selectors.DefaultSelector()
    before = engine_status()
    peak = dict(before)
    live_sessions = session_count.update()
    most_sessions = live_sessions
    attacks = [factory(selector) for factory in attack_factories]
    started = time.monotonic()
    for attack in attacks:
        attack.start()
    # The reconnections a second shared evenly: an attack the engine drops often cannot starve the others.
    rate = RECONNECTS_PER_SECOND / len(attacks)
    next_sample, reopen_credit, last = started, [0.0] * len(attacks), started
    while time.monotonic() - started < SECONDS:
        for key, mask in selector.select(timeout=0.01):
            key.data.event(key.fileobj, mask)
        now = time.monotonic()
        for n, attack in enumerate(attacks):
            credit = min(rate, reopen_credit[n] + (now - last) * rate)
            reopen_credit[n] = credit - attack.tick(now, int(credit))
        last = now
        if now >= next_sample:
            next_sample = now + 0.5
            status = engine_status()
            peak = {key: max(peak[key], status[key]) for key in peak}
            most_sessions = max(most_sessions, session_count.update())
    ended = time.monotonic()
    for attack in attacks:
        attack.stop()
    selector.close()
    time.sleep(settle)  # the engine lets go of what the attack held
    after = engine_status()
    return {"name": name, "from": started, "to": ended, "before": before, "peak": peak, "after": after,
            "dropped": sum(a.dropped for a in attacks), "opened": sum(a.opened for a in attacks),
            "replies": {a.kind: a.replies for a in attacks},
            "sessions": (live_sessions, most_sessions, session_count.update())}


def request(path, cookie):
    return (f"GET {path} HTTP/1.1\r\nHost: engine\r\nConnection: keep-alive\r\nAuthorization: {AUTHORIZATION}\r\n"
            f"Cookie: IDHTTPSESSIONID={cookie}\r\n\r\n").encode()


def held_body():
    """A form's head and all of its 1 MB body but the last byte."""
    length = 1048576
    return (b"POST /index.html HTTP/1.1\r\nHost: engine\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            b"Content-Length: %d\r\n\r\n" % length) + b"a" * (length - 1)


def held_hello():
    """The first 131 000 bytes of a TLS ClientHello that claims 131 000 bytes: as large as one may be."""
    message = b"\x01" + (131000).to_bytes(3, "big") + b"\x00" * (131000 - 1)
    records = b""
    for start in range(0, len(message), 16384):
        piece = message[start:start + 16384]
        records += b"\x16\x03\x01" + len(piece).to_bytes(2, "big") + piece
    return records


def first_cookie(source):
    """A logged-in session of the attackers' own, for requests that reach the pages."""
    sock = socket.create_connection(("127.0.0.1", PORT), source_address=(source, 0))
    sock.sendall(f"GET /index.html HTTP/1.1\r\nHost: engine\r\nAuthorization: {AUTHORIZATION}\r\n\r\n".encode())
    cookie, pending = None, b""
    while b"\r\n\r\n" not in pending:
        part = sock.recv(65536)
        if not part:
            break
        pending += part
    for line in pending.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n"):
        if line.startswith("Set-Cookie: IDHTTPSESSIONID="):
            cookie = line.split("=", 1)[1].split(";")[0]
    sock.close()
    return cookie


def attack_table():
    cookie = first_cookie("127.0.0.9")
    one_page = request("/index.html", cookie)
    return {
        "silent": lambda s: Attack(s, "silent", 1100),
        "slowloris": lambda s: Attack(s, "slowloris", 1100),
        "nonreaders": lambda s: Attack(s, "nonreader", 200, request("/snapshot_1_now.jpg", cookie)),
        "pipeline": lambda s: Attack(s, "pipeline", 1000, one_page * (16384 // len(one_page) + 1)),
        "sessions": lambda s: Attack(s, "sessions", 16, b"GET /index.html HTTP/1.1\r\nHost: engine\r\n"
                                                         b"Connection: keep-alive\r\n\r\n"),
        # Each address's connections holding a form body 1 byte short of 1 MB.
        "bodies": lambda s: Attack(s, "held", 1100, held_body()),
        "hellos": lambda s: Attack(s, "held", 1100, held_hello(), HTTPS_PORT),
        "handshakes": lambda s: Attack(s, "handshakes", 32, port=HTTPS_PORT),
    }


def latencies(samples, start, end):
    """The viewer's figures over a stretch of time: all requests, those on a kept connection and those that
    opened a new one (with its TLS handshake), and how late the viewer's own process woke from its pauses:
    what the busy machine alone adds to every figure."""
    window = [s for s in samples if start <= s[0] < end]
    times = [s[1] for s in window]
    return {"count": len(window), "unanswered": sum(1 for s in window if not s[2]),
            "replaced": sum(1 for s in window if s[3]),
            "p50": statistics.median(times) if times else float("nan"), "p99": percentile(times, 0.99),
            "max": max(times) if times else float("nan"),
            "kept p99": percentile([s[1] for s in window if not s[4]], 0.99),
            "new p99": percentile([s[1] for s in window if s[4]], 0.99),
            "late p99": percentile([s[6] for s in window], 0.99)}


def latency_cells(row, idle):
    return (f"{row['count']:8d} {row['unanswered']:7d} {row['replaced']:8d} {row['p50']:7.2f} {row['p99']:7.2f} "
            f"{row['max']:7.1f} {row['kept p99']:8.2f} {row['new p99']:8.2f} {row['late p99']:8.2f} "
            f"{row['p50'] / idle['p50']:8.2f} {row['p99'] / idle['p99']:8.2f}")


def main():
    session_count = SessionCount()
    attacks = attack_table()
    receiver, sender = multiprocessing.Pipe(duplex=False)
    stop = multiprocessing.Event()
    view = multiprocessing.Process(target=viewer, args=(sender, stop))
    view.start()
    # The attackers stand for other computers: on these shared cores they yield to the engine and the viewer.
    os.nice(ATTACKER_NICENESS)
    idle_from = time.monotonic()
    time.sleep(IDLE_SECONDS)
    idle_to = time.monotonic()
    idle_status = engine_status()
    phases = []
    for phase in PHASES:
        names = list(attacks) if phase == "mixed" else phase.split("+")
        unknown = [name for name in names if name not in attacks]
        if unknown:
            raise SystemExit(f"no attack named {', '.join(unknown)}; there are {', '.join(attacks)} and mixed")
        # After a session flood, long enough for its sessions to time out.
        settle = SESSION_TIMEOUT + 4 if "sessions" in names else 3
        phases.append(run_phase(phase, [attacks[name] for name in names], session_count, settle))
    stop.set()
    samples = receiver.recv()
    view.join()

    idle = latencies(samples, idle_from, idle_to)
    print(f"\nviewer: HTTPS from 127.0.0.1, logged in (session cookie and Basic credentials): a site's page, "
          f"snapshot steps and pictures, one every {VIEWER_INTERVAL * 1000:.0f} ms, every {NEW_CONNECTION_EVERY}th "
          f"on a new connection; unanswered = no 200 of the right type within {VIEWER_WAIT:.0f} s; "
          f"new sess = its session was lost; p99 kept / new: on a kept connection / on a new one; p99 late: how "
          f"late the viewer's own process woke from its pauses, the busy machine's share of every figure")
    print(f"{'phase':12} {'requests':>8} {'unansw.':>7} {'new sess':>8} {'p50 ms':>7} {'p99 ms':>7} {'max ms':>7} "
          f"{'p99 kept':>8} {'p99 new':>8} {'p99 late':>8} {'p50/idle':>8} {'p99/idle':>8} | "
          f"{'threads before/peak/after':>25} | {'fds before/peak/after':>21} | {'RSS MiB before/peak/after':>25} | "
          f"attacker drops")
    print(f"{'idle':12} {latency_cells(idle, idle)} | engine idle: {idle_status['threads']} threads, "
          f"{idle_status['fds']} descriptors, {idle_status['rss'] / 1024:.1f} MiB")
    for phase in phases:
        row = latencies(samples, phase["from"], phase["to"])
        b, k, a = phase["before"], phase["peak"], phase["after"]
        print(f"{phase['name'][:12]:12} {latency_cells(row, idle)} | {b['threads']:7d} {k['threads']:8d} "
              f"{a['threads']:8d} | {b['fds']:6d} {k['fds']:7d} {a['fds']:6d} | {b['rss'] / 1024:7.1f} "
              f"{k['rss'] / 1024:8.1f} {a['rss'] / 1024:8.1f} | {phase['dropped']} of {phase['opened']}")
    print()
    for phase in phases:
        row = latencies(samples, phase["from"], phase["to"])
        over_idle = (phase["peak"]["rss"] - idle_status["rss"]) / 1024
        before, most, after = phase["sessions"]
        replies = ", ".join(f"{kind} {count}" for kind, count in phase["replies"].items()
                            if kind in ("sessions", "handshakes"))
        print(f"{phase['name']}: viewer p99 {row['p99']:.1f} ms (target <= {TARGET_P99_MS}: "
              f"{'met' if row['p99'] <= TARGET_P99_MS else 'NOT met'}), {row['unanswered']} unanswered, "
              f"{row['replaced']} sessions lost; engine memory at its peak {over_idle:.1f} MiB over idle "
              f"(target <= {TARGET_MEMORY_MB}: {'met' if over_idle <= TARGET_MEMORY_MB else 'NOT met'}); "
              f"live sessions {before} before, at most {most}, {after} after" + (f"; done: {replies}" if replies else ""))
    print(f"(the machine may be busy: read the ratios against idle, taken in the same run, and 'p99 late'; the "
          f"attackers run on the same cores as the engine and the viewer, at niceness {ATTACKER_NICENESS})")


if __name__ == "__main__":
    main()
