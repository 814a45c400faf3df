#!/usr/bin/env python3
"""A caller for scripts/screenshots: starts the door as a BBS does for a
remote ANSI caller (DOOR32.SYS naming a socket the door inherits), presses
the keys of a fixed walk and saves, at each stop, every byte the caller's
terminal has received so far: the stream that draws that screen.

    screenshot_caller.py DOOR DIRECTORY OUTPUT WALK ARTICLE

DOOR is the door program, DIRECTORY the door's directory (display files,
instruct.txt, news), OUTPUT where NAME.stream files go, WALK "tour" or
"random", ARTICLE the text file of the article the walk opens (the first in
the list, or the only one). Exits 1 with the bytes seen last when a screen
does not come.
"""
import os
import select
import socket
import subprocess
import sys
import time

# Each stop: its name, the keys pressed on the way, and bytes that the
# screen's drawing sends last or nearly last (any of them). The names in
# capitals stand for bytes taken from the files the walk uses: MENU_END the
# last bytes of the main screen's display file (sent as they are stored),
# PAGE_END the last word the instructions page shows, ARTICLE_END the
# article's last word, which ends a short article's window (a longer one
# stops at its first page).
MENU_END = "the main screen's last bytes"
PAGE_END = "the instructions' last word"
ARTICLE_END = "the article's last word"
WALKS = {
    "tour": [
        ("title", b"", [b"Hit any key"]),
        ("menu", b" ", [MENU_END]),
        ("instructions", b"i", [PAGE_END]),
        ("headlines", b" s", [b"->"]),
        ("article", b"\r", [b" Hit any key ", ARTICLE_END]),
    ],
    "random": [
        # Keys typed before the door starts are not taken: the title first.
        ("random-title", b"", [b"Hit any key"]),
        ("random", b" r", [b" Hit any key ", ARTICLE_END]),
    ],
}

WAIT_SECONDS = 60  # for a screen to start coming
QUIET_SECONDS = 0.5  # with nothing more on the line, the screen is drawn


def door_file(directory, name):
    """The file |name| in the door's directory, in any case."""
    for found in os.listdir(directory):
        if found.lower() == name.lower():
            return os.path.join(directory, found)
    sys.exit("screenshot_caller: no %s in %s" % (name, directory))


def file_bytes(path, size=-1):
    with open(path, "rb") as f:
        return f.read(size)


def door32_sys(handle):
    lines = ["2", str(handle), "38400", "Gazette BBS", "1", "Jane Caller",
             "jcaller", "20", "60", "1", "1"]
    return "".join(line + "\r\n" for line in lines)


class Line:
    def __init__(self, sock):
        self.sock = sock
        self.received = b""

    def read(self, seconds):
        """Reads what comes within |seconds|; False at the line's end."""
        ready, _, _ = select.select([self.sock], [], [], seconds)
        if not ready:
            return True
        try:
            data = self.sock.recv(65536)
        except OSError:  # the door has gone, leaving keys unread
            return False
        self.received += data
        return bool(data)

    def wait_for(self, markers, since):
        deadline = time.monotonic() + WAIT_SECONDS
        while all(self.received.find(m, since) < 0 for m in markers):
            if time.monotonic() > deadline or not self.read(0.2):
                return False
        # Then until the line has been quiet for a moment.
        size = -1
        while size != len(self.received):
            size = len(self.received)
            if not self.read(QUIET_SECONDS):
                break
        return True


def main():
    if len(sys.argv) != 6 or sys.argv[4] not in WALKS:
        sys.exit(__doc__)
    door, directory, output, walk, article = sys.argv[1:]
    taken = {
        MENU_END: file_bytes(door_file(directory, "gazmain.ans"))[-16:],
        # The door shows the first 559 bytes of instruct.txt.
        PAGE_END: file_bytes(door_file(directory, "instruct.txt"),
                             559).split()[-1],
        ARTICLE_END: file_bytes(article).split()[-1],
    }
    ours, theirs = socket.socketpair()
    with open(os.path.join(directory, "door32.sys"), "w", newline="") as f:
        f.write(door32_sys(theirs.fileno()))
    log_name = os.path.join(output, walk + ".log")
    log = open(log_name, "wb")

    def fail(what):
        child.kill()
        said = file_bytes(log_name).decode("utf-8", "replace")
        sys.exit("screenshot_caller: " + what +
                 ("\nthe door said:\n" + said if said else ""))

    child = subprocess.Popen(
        [os.path.abspath(door), "-D", "door32.sys", "-SILENT"],
        cwd=directory, stdin=subprocess.DEVNULL, stdout=log,
        stderr=subprocess.STDOUT, pass_fds=[theirs.fileno()])
    theirs.close()
    line = Line(ours)
    for name, keys, markers in WALKS[walk]:
        markers = [taken.get(m, m) for m in markers]
        since = len(line.received)
        ours.sendall(keys)
        if not line.wait_for(markers, since):
            fail("the %s screen never came; the last bytes received: %r" %
                 (name, line.received[-400:]))
        with open(os.path.join(output, name + ".stream"), "wb") as f:
            f.write(line.received)
    # Out of the door: "q" closes the article (after its first page, if it
    # stopped there), leaves the list or random reading, then the menu.
    code = None
    for _ in range(8):
        try:
            ours.sendall(b"q")
        except OSError:
            pass
        line.read(0.3)
        code = child.poll()
        if code is not None:
            break
    if code is None:
        try:
            code = child.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            pass
    if code is None:
        fail("the door did not end")
    if code != 0:
        fail("the door ended with exit code %d" % code)


if __name__ == "__main__":
    main()
