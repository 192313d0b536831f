"""A command run on a pseudo-terminal, for the tests of the live line."""
import fcntl
import os
import pty
import struct
import subprocess
import termios


def on_terminal(args, columns=120, heard=None):
    """What a command writes to a terminal of `columns` (its stdout and stderr as one): its exit code and the
    text. `heard(said)`, when given, is called with the bytes so far after each read."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=follower, stderr=follower)
    os.close(follower)
    said = b""
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        said += chunk
        if heard is not None:
            heard(said)
    os.close(leader)
    return process.wait(), said.decode(errors="replace")
