#!/usr/bin/env python3
"""How long the command takes to end on Esc and on Ctrl-C while its folder never answers.

Usage (as root, with /dev/fuse): bench/hung_folder.py SLOW_FS DIRPICK [RUNS]
  e.g. bench/hung_folder.py build/tests/support/slow_fs build/bin/dirpick

Mounts the test file system slow_fs with --hang on a temporary folder, starts DIRPICK on it in
an 80x25 pseudo-terminal that answers the command's question about its cursor as a terminal
would, waits for the window that counts the entries read so far, and times each key from its
write to the command's end. Prints the median and the largest time of each key.
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

READING = b"entries so far"
ANSWERS = b"\x1b[?25;1$y\x1b[?62;22c"  # the cursor shown; a VT220's device attributes


def time_key(dirpick, folder, key, pause):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(dirpick, [dirpick, folder])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen, answered, deadline = b"", False, time.time() + 10
    while READING not in seen and time.time() < deadline:
        if select.select([fd], [], [], 0.05)[0]:
            seen += os.read(fd, 65536)
            if b"\x1b[c" in seen and not answered:
                os.write(fd, ANSWERS)
                answered = True
    if READING not in seen:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.exit("the command never showed its reading window")
    time.sleep(pause)  # a different moment of the watch's period each run
    sent = time.time()
    os.write(fd, key)
    while os.waitpid(pid, os.WNOHANG)[0] == 0:
        if select.select([fd], [], [], 0.002)[0]:
            try:
                os.read(fd, 65536)
            except OSError:
                pass
    took = (time.time() - sent) * 1000
    os.close(fd)
    return took


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    slow_fs, dirpick = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    with tempfile.TemporaryDirectory() as work:
        point = os.path.join(work, "hung")
        os.mkdir(point)
        fs = subprocess.Popen([slow_fs, "--hang", point], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 5
            while not os.path.ismount(point) and time.time() < deadline:
                time.sleep(0.05)
            for name, key in (("Esc", b"\x1b"), ("Ctrl-C", b"\x03")):
                times = [time_key(dirpick, point, key, 0.2 + 0.0037 * i) for i in range(runs)]
                print(f"{name}: median {statistics.median(times):.1f} ms, "
                      f"largest {max(times):.1f} ms, {runs} runs")
        finally:
            subprocess.run(["umount", "-l", point], check=False)
            fs.kill()
            fs.wait()


if __name__ == "__main__":
    main()
