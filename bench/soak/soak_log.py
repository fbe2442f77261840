"""Follows the engine's log through its rotations: every line the engine writes is read once, in
order, even those of rotated copies the size budget deletes later (an open copy stays readable),
and each line is checked for its form as it comes."""
import os
import re
import threading

LOG_NAME = "Log-Engine.txt"
ROTATED_PREFIX = "Log-Engine_"
LINE = re.compile(r"^(.+?) > (SYS|TXD|RXD|ERR|LOG|WRN|THR|): (.*)$", re.S)


class LogFollower(threading.Thread):
    def __init__(self, folder, on_line, poll_seconds=0.2):
        super().__init__(name="log follower", daemon=True)
        self.folder = folder
        self.on_line = on_line  # (kind, text), in the order written
        self.poll_seconds = poll_seconds
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.current = None
        self.current_inode = None
        self.pending = b""
        self.seen_inodes = set()
        self.problems = []  # what was wrong with the lines or files, as read
        self.lines = 0
        self.files = 0

    def run(self):
        while not self.stopping.wait(self.poll_seconds):
            self.poll()

    def stop(self):
        self.stopping.set()
        self.join()
        self.poll()
        if self.current is not None:
            self.current.close()
            self.current = None

    def poll(self):
        with self.lock:
            try:
                self._poll()
            except OSError as error:
                self.problems.append(f"log folder unreadable: {error}")

    def _poll(self):
        self._read(self.current)
        try:
            inode = os.stat(os.path.join(self.folder, LOG_NAME)).st_ino
        except FileNotFoundError:
            return  # between a rotation's rename and its new file
        if inode == self.current_inode:
            return
        # Rotated: the engine closed the old file before renaming it, so what it holds is all.
        self._finish_current()
        try:
            self.current = open(os.path.join(self.folder, LOG_NAME), "rb")
        except FileNotFoundError:
            return
        self.current_inode = os.fstat(self.current.fileno()).st_ino
        self.seen_inodes.add(self.current_inode)
        self.files += 1
        # Copies made and renamed between two polls, oldest first, before the new file's lines.
        for path in self._unseen_copies():
            with open(path, "rb") as copy:
                self.seen_inodes.add(os.fstat(copy.fileno()).st_ino)
                self.files += 1
                self._read(copy)
                self._end_of_file(os.path.basename(path))
        self._read(self.current)

    def _finish_current(self):
        if self.current is None:
            return
        self._read(self.current)
        self._end_of_file("a rotated copy")
        self.current.close()
        self.current = None

    def _unseen_copies(self):
        copies = []
        for entry in os.scandir(self.folder):
            if entry.name.startswith(ROTATED_PREFIX) and entry.is_file():
                info = entry.stat()
                if info.st_ino not in self.seen_inodes:
                    copies.append((info.st_mtime_ns, entry.name, entry.path))
        return [path for _, _, path in sorted(copies)]

    def _read(self, file):
        if file is None:
            return
        data = file.read()
        if not data:
            return
        lines = (self.pending + data).split(b"\r\n")
        self.pending = lines.pop()
        for line in lines:
            self._take(line)

    def _end_of_file(self, name):
        if self.pending:
            self.problems.append(f"{name} ends inside a line: {self.pending[:120]!r}")
            self._take(self.pending)
            self.pending = b""

    def _take(self, raw):
        self.lines += 1
        text = raw.decode("latin-1")
        match = LINE.match(text)
        if match is None or "\r" in text or "\n" in text or "\0" in text:
            self.problems.append(f"line not in the log's form: {text[:160]!r}")
            return
        self.on_line(match.group(2), match.group(3))


def log_folder_bytes(folder):
    """The size of the files the engine keeps in its log folder."""
    total = 0
    for entry in os.scandir(folder):
        if entry.name.startswith("Log-Engine") and entry.is_file():
            total += entry.stat().st_size
    return total


def files_ending_inside_a_line(folder):
    """Names of the log files that do not end with a whole line."""
    broken = []
    for entry in os.scandir(folder):
        if entry.name.startswith("Log-Engine") and entry.is_file() and entry.stat().st_size > 0:
            with open(entry.path, "rb") as file:
                file.seek(-2, os.SEEK_END)
                if file.read() != b"\r\n":
                    broken.append(entry.name)
    return broken
