"""The programs a soak runs beside itself, each ended by its own id whichever way the soak ends:
at its close, on Ctrl-C or SIGTERM, and, should the soak itself be killed, by the kernel (each
program is told to end when its parent thread goes)."""
import ctypes
import os
import signal
import subprocess
import time

PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _end_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Programs:
    def __init__(self, output_folder):
        self.output_folder = output_folder
        self.running = {}  # name: Popen, in start order

    def start(self, name, argv, env=None):
        output = open(os.path.join(self.output_folder, name + ".out"), "ab")
        program = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                   env=env, preexec_fn=_end_with_parent)
        output.close()
        self.running[name] = program
        return program

    def output(self, name, last_bytes=4000):
        try:
            with open(os.path.join(self.output_folder, name + ".out"), "rb") as file:
                file.seek(0, os.SEEK_END)
                file.seek(max(0, file.tell() - last_bytes))
                return file.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def wait(self, name, seconds):
        """The program's exit code once it has ended by itself, None if it still runs after seconds."""
        try:
            return self.running[name].wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, name, grace=30):
        """Ends one program: SIGTERM, then SIGKILL after the grace. Answers its exit code."""
        program = self.running.pop(name, None)
        if program is None:
            return None
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(grace)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        return program.returncode

    def stop_all(self):
        for name in reversed(list(self.running)):
            self.stop(name)


def end_on_termination():
    """SIGTERM and SIGHUP end the soak as Ctrl-C does, through its cleanup."""
    def interrupt(signum, _frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)


def wait_until(condition, seconds, step=0.05):
    """Polls condition until it holds or the deadline passes; answers whether it held."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(step)
