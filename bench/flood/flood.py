"""The floods of run-flood-bench against a running engine, while a logged-in viewer asks for a
page every few milliseconds from 127.0.0.1. The attackers come from other loopback addresses.

  flood.py PORT ENGINE_PID LOG_FILE CREDENTIALS SECONDS PHASES SESSION_TIMEOUT [HTTPS_PORT]
"""
import base64
import multiprocessing
import os
import selectors
import socket
import statistics
import sys
import time

PORT, PID, LOG_FILE, CREDENTIALS = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
SECONDS = float(sys.argv[5])
PHASES = sys.argv[6].split(",")
SESSION_TIMEOUT = float(sys.argv[7])
HTTPS_PORT = int(sys.argv[8]) if len(sys.argv) > 8 else 0
ATTACKER_ADDRESSES = [f"127.0.0.{n}" for n in range(2, 10)]
AUTHORIZATION = "Authorization: Basic " + base64.b64encode(CREDENTIALS.encode()).decode()
VIEWER_INTERVAL = 0.005
NEW_CONNECTION_EVERY = 10  # as a browser opens fresh connections now and then
VIEWER_WAIT = 3.0  # a request not answered by then counts as unanswered
RECONNECTS_PER_SECOND = 1000


def engine_status():
    """Threads, open descriptors and resident memory (KiB) of the engine."""
    fields = {}
    with open(f"/proc/{PID}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return {"threads": int(fields["Threads"][0]), "fds": len(os.listdir(f"/proc/{PID}/fd")),
            "rss": int(fields["VmRSS"][0])}


class Reply:
    """Reads one reply (head and Content-Length body) from a blocking socket."""

    def __init__(self, sock):
        self.sock, self.pending = sock, b""

    def read(self):
        while b"\r\n\r\n" not in self.pending:
            self._more()
        head_end = self.pending.index(b"\r\n\r\n") + 4
        head = self.pending[:head_end].decode("latin-1")
        length = 0
        cookie = None
        for line in head.split("\r\n"):
            if line.lower().startswith("content-length:"):
                length = int(line.split(":")[1])
            if line.startswith("Set-Cookie: IDHTTPSESSIONID="):
                cookie = line.split("=", 1)[1].split(";")[0]
        while len(self.pending) < head_end + length:
            self._more()
        status = int(head[9:12])
        self.pending = self.pending[head_end + length:]
        return status, cookie, "Connection: close" in head

    def _more(self):
        part = self.sock.recv(65536)
        if not part:
            raise ConnectionError("closed")
        self.pending += part


def viewer(cookie, results, stop):
    """A logged-in browser: a page every few ms on a kept connection, now and then on a new one."""
    samples = []  # (sent at, milliseconds, answered, session replaced)
    sock = reply = None
    while not stop.is_set():
        if len(samples) % NEW_CONNECTION_EVERY == 0 and sock is not None:
            sock.close()
            sock = None
        request = (f"GET /page.html HTTP/1.1\r\nHost: engine\r\nConnection: keep-alive\r\n{AUTHORIZATION}\r\n"
                   f"Cookie: IDHTTPSESSIONID={cookie}\r\n\r\n").encode()
        start = time.monotonic()
        answered, replaced = False, False
        while not answered and time.monotonic() - start < VIEWER_WAIT:
            try:
                if sock is None:
                    sock = socket.create_connection(("127.0.0.1", PORT), timeout=VIEWER_WAIT)
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    reply = Reply(sock)
                sock.settimeout(max(0.01, VIEWER_WAIT - (time.monotonic() - start)))
                sock.sendall(request)
                status, new_cookie, closing = reply.read()
                answered = status == 200
                if new_cookie:
                    replaced, cookie = True, new_cookie
                if closing:
                    sock.close()
                    sock = None
            except OSError:
                if sock is not None:
                    sock.close()
                sock = None
        samples.append((start, (time.monotonic() - start) * 1000, answered, replaced))
        time.sleep(VIEWER_INTERVAL)
    results.send(samples)


class Attack:
    """Many connections of one kind from the attacker addresses, reopened when the engine drops them."""

    def __init__(self, selector, kind, count, payload=b"", port=PORT):
        self.selector, self.kind, self.count, self.payload, self.port = selector, kind, count, payload, port
        self.sockets, self.dropped, self.opened, self.to_reopen = {}, 0, 0, 0
        self.replies = 0

    def start(self):
        for n in range(self.count):
            self.open(ATTACKER_ADDRESSES[n % len(ATTACKER_ADDRESSES)])

    def open(self, source):
        sock = socket.socket()
        sock.setblocking(False)
        if self.kind == "pipeline":
            # A small receive window: replies pile up in the engine, not in this machine's memory.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        sock.bind((source, 0))
        sock.connect_ex(("127.0.0.1", self.port))
        self.sockets[sock] = {"source": source, "sent": 0, "buffer": b"", "next_trickle": time.monotonic() + 1}
        # A pipelining client never reads: it hears of its end when a write fails.
        events = selectors.EVENT_WRITE if self.kind == "pipeline" else selectors.EVENT_READ
        if self.kind in ("slowloris", "sessions", "held"):
            events |= selectors.EVENT_WRITE
        self.selector.register(sock, events, self)
        self.opened += 1

    def drop(self, sock):
        state = self.sockets.pop(sock)
        self.selector.unregister(sock)
        sock.close()
        self.dropped += 1
        self.to_reopen += 1
        return state

    def event(self, sock, mask):
        state = self.sockets.get(sock)
        if state is None:
            return
        try:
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
            sock.send(b"GET /page.html HTTP/1.1\r\nHost: engine\r\n")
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
        for sock in list(self.sockets):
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


def run_phase(name, attack_factory, session_count, settle):
    selector = selectors.DefaultSelector()
    before = engine_status()
    peak = dict(before)
    live_sessions = session_count.update()
    most_sessions = live_sessions
    attack = attack_factory(selector)
    started = time.monotonic()
    attack.start()
    next_sample, reopen_credit, last = started, 0.0, started
    while time.monotonic() - started < SECONDS:
        for key, mask in selector.select(timeout=0.01):
            key.data.event(key.fileobj, mask)
        now = time.monotonic()
        reopen_credit = min(RECONNECTS_PER_SECOND, reopen_credit + (now - last) * RECONNECTS_PER_SECOND)
        last = now
        reopen_credit -= attack.tick(now, int(reopen_credit))
        if now >= next_sample:
            next_sample = now + 0.5
            status = engine_status()
            peak = {key: max(peak[key], status[key]) for key in peak}
            most_sessions = max(most_sessions, session_count.update())
    ended = time.monotonic()
    attack.stop()
    selector.close()
    time.sleep(settle)  # the engine lets go of what the attack held
    after = engine_status()
    return {"name": name, "from": started, "to": ended, "before": before, "peak": peak, "after": after,
            "dropped": attack.dropped, "opened": attack.opened, "replies": attack.replies,
            "sessions": (live_sessions, most_sessions, session_count.update())}


def pipelined_requests(cookie):
    one = (f"GET /page.html HTTP/1.1\r\nHost: engine\r\nConnection: keep-alive\r\n{AUTHORIZATION}\r\n"
           f"Cookie: IDHTTPSESSIONID={cookie}\r\n\r\n").encode()
    return one * (16384 // len(one) + 1)


def held_body():
    """A form's head and all of its 1 MB body but the last byte."""
    length = 1048576
    return (b"POST /page.html HTTP/1.1\r\nHost: engine\r\nContent-Type: application/x-www-form-urlencoded\r\n"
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
    sock = socket.create_connection(("127.0.0.1", PORT), source_address=(source, 0))
    sock.sendall(f"GET /page.html HTTP/1.1\r\nHost: engine\r\n{AUTHORIZATION}\r\n\r\n".encode())
    _, cookie, _ = Reply(sock).read()
    sock.close()
    return cookie


def main():
    session_count = SessionCount()
    viewer_cookie = first_cookie("127.0.0.1")
    attacks = {
        "silent": lambda s: Attack(s, "silent", 1100),
        "slowloris": lambda s: Attack(s, "slowloris", 1100),
        "pipeline": lambda s: Attack(s, "pipeline", 1000, pipelined_requests(first_cookie("127.0.0.9"))),
        "sessions": lambda s: Attack(s, "sessions", 16, b"GET /page.html HTTP/1.1\r\nHost: engine\r\n"
                                                         b"Connection: keep-alive\r\n\r\n"),
        # Five addresses' worth of connections each holding a form body 1 byte short of 1 MB.
        "bodies": lambda s: Attack(s, "held", 1100, held_body()),
        "hellos": lambda s: Attack(s, "held", 1100, held_hello(), HTTPS_PORT),
    }
    receiver, sender = multiprocessing.Pipe(duplex=False)
    stop = multiprocessing.Event()
    view = multiprocessing.Process(target=viewer, args=(viewer_cookie, sender, stop))
    view.start()
    time.sleep(2)
    baseline_to = time.monotonic()
    # After the session flood, long enough for its sessions to time out.
    phases = [run_phase(name, attacks[name], session_count, SESSION_TIMEOUT + 4 if name == "sessions" else 3)
              for name in PHASES]
    stop.set()
    samples = receiver.recv()
    view.join()

    def latencies(start, end):
        window = [s for s in samples if start <= s[0] < end]
        times = [s[1] for s in window]
        return (len(window), sum(1 for s in window if not s[2]), sum(1 for s in window if s[3]),
                statistics.median(times) if times else float("nan"), percentile(times, 0.99),
                max(times) if times else float("nan"))

    print(f"\nviewer: a 5 KB page every {VIEWER_INTERVAL * 1000:.0f} ms on a kept connection, every "
          f"{NEW_CONNECTION_EVERY}th on a new one, logged in (session cookie and Basic credentials); "
          f"unanswered = no 200 within {VIEWER_WAIT:.0f} s; new sess = its session was lost")
    print(f"{'phase':10} {'requests':>8} {'unansw.':>7} {'new sess':>8} {'p50 ms':>8} {'p99 ms':>8} "
          f"{'max ms':>8} | {'threads before/peak/after':>26} | {'fds before/peak/after':>22} | "
          f"{'RSS MiB before/peak/after':>26} | attacker drops")
    rows = [("alone", samples[0][0] if samples else 0, baseline_to, None)] + \
           [(p["name"], p["from"], p["to"], p) for p in phases]
    for name, start, end, phase in rows:
        count, unanswered, replaced, p50, p99, worst = latencies(start, end)
        line = f"{name:10} {count:8d} {unanswered:7d} {replaced:8d} {p50:8.2f} {p99:8.2f} {worst:8.2f}"
        if phase:
            b, k, a = phase["before"], phase["peak"], phase["after"]
            line += (f" | {b['threads']:8d} {k['threads']:8d} {a['threads']:8d} | {b['fds']:6d} {k['fds']:7d} "
                     f"{a['fds']:7d} | {b['rss'] / 1024:8.1f} {k['rss'] / 1024:8.1f} {a['rss'] / 1024:8.1f} | "
                     f"{phase['dropped']} of {phase['opened']}")
        print(line)
    for phase in phases:
        if phase["name"] == "sessions":
            before, most, after = phase["sessions"]
            rate = phase["replies"] / (phase["to"] - phase["from"])
            print(f"\nsession flood: {phase['replies']} refused requests without a cookie ({rate:.0f}/s), each "
                  f"a new session; live sessions (from the log) {before} before, at most {most}, {after} after")
    print("(targets: the viewer answered throughout within 100 ms, no session of its own lost; threads under "
          "the worker ceiling; descriptors and memory back near 'before' after each phase)")


if __name__ == "__main__":
    main()
