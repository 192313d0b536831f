#!/usr/bin/env python3
"""ktr2avi on a terminal (a pseudo-terminal here) shows a live line while it
works, for a batch and for --join (reading the recordings' times, then
writing): recordings done of all, MB, MB/s, and what is in flight (a FIFO
holds one in flight until the line names it); the line is cleared before
each finished line and at the end. Off a terminal there is none.
    progress_test.py KTR2AVI"""
import os
import subprocess
import sys
import tempfile

from checks import check, finish
from encoders import X264
from terminal import on_terminal

KTR2AVI = sys.argv[1]


def held_on_terminal(args, fifo):
    """What ktr2avi writes to a terminal of 120 columns. A FIFO among the recordings holds its reader until the
    live line names it in flight; then it is let go (empty)."""
    held = [True]

    def heard(said):
        if held[0] and b"now " in said and os.path.basename(fifo).encode() in said.split(b"now ")[-1]:
            os.close(os.open(fifo, os.O_WRONLY))
            held[0] = False

    code, said = on_terminal([KTR2AVI, *args], 120, heard)
    return code, said, not held[0]


with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "cam")
    os.makedirs(folder)
    for k in range(6):
        subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "10",
                        "-pix_fmt", "yuv420p", *X264, "-g", "25", "-f", "mpegts",
                        os.path.join(folder, f"cam_20231114_2210{10 * k:02d}.ktr")], check=True)
    fifo = os.path.join(folder, "a-wait.ktr")
    for what, args, finished in (("a batch", ["-j", "2", "-o", os.path.join(work, "batch"), folder], "6 converted"),
                                 ("--join", ["--join", "-o", os.path.join(work, "joined"), folder], "1 joined")):
        os.mkfifo(fifo)
        code, said, seen = held_on_terminal(args, fifo)
        os.remove(fifo)
        drawn = [piece for piece in said.split("\r") if piece.startswith("[")]
        check(seen and code == 1, f"{what}: the live line names the recording in flight (exit {code}): "
              f"{[d for d in drawn if 'a-wait' in d][:1]}")
        check(drawn and all(" MB, " in piece and " MB/s" in piece for piece in drawn) and "/7]" in drawn[0],
              f"{what}: each line counts the recordings (7) and their MB: {drawn[:1]}")
        if what == "--join":
            # Reading the recordings' times first; then writing the output of the 6 that are recordings.
            check(any(piece.startswith("[0/6]") for piece in drawn), f"{what}: then the output's line: {drawn[-1:]}")
        last = said.rstrip("\r\n").split("\n")[-1]
        check(last.lstrip("\r ").startswith(finished), f"{what}: the line is gone at the end: {last!r}")
    plain = subprocess.run([KTR2AVI, "--join", "-o", os.path.join(work, "plain"), folder], capture_output=True, text=True)
    check(plain.returncode == 0 and "\r" not in plain.stdout, "off a terminal, no live line")

finish()
