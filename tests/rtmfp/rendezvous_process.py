"""rendezvous.py as a child process for the tests: its port, its output
lines as they come, and its commands."""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_for(condition, timeout, what):
    """The first true value of condition() within timeout seconds."""
    give_up = time.monotonic() + timeout
    while time.monotonic() < give_up:
        found = condition()
        if found:
            return found
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


class Rendezvous:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, "-u", os.path.join(HERE, "rendezvous.py"), "127.0.0.1"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])
        self.url = "rtmfp://127.0.0.1:%d/app" % self.port
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for_line(self, line, timeout=10.0):
        give_up = time.monotonic() + timeout
        while line not in self.lines:
            if time.monotonic() > give_up:
                raise AssertionError("the rendezvous never said %r: %s" % (line, self.lines))
            time.sleep(0.01)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.reader.join(timeout=10)
        self.process.stdout.close()
