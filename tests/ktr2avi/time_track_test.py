#!/usr/bin/env python3
"""ktr2avi --time-track: the time of day on screen, one cue a second. ffmpeg
extracts the Matroska and MP4 tracks as SRT; the AVI has a .srt beside it.
Each cue reads the time of day of the pictures shown with it (within a
second), the cues cover the whole output, also across a gap kept in a
joined output; the pictures are those of the output without the track.
  time_track_test.py KTR2AVI MAKE_RECORDER_SEGMENT"""
import calendar
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checks import check, finish  # noqa: E402
from encoders import X264  # noqa: E402
from formats_test import browser_plays, ffmpeg, run  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
SEGMENT = os.path.abspath(sys.argv[2])
T0 = calendar.timegm((2023, 11, 14, 22, 10, 0))


def cues(path):
    """(from, to, seconds since 1970 the text reads) of each cue of an SRT text."""
    found = []
    for block in re.split(r"\r?\n\r?\n", path):
        lines = block.strip().splitlines()
        if len(lines) < 3:
            continue
        times = re.findall(r"(\d+):(\d+):(\d+),(\d+)", lines[1])
        begin, end = [int(h) * 3600 + int(m) * 60 + int(s) + int(ms) / 1000 for h, m, s, ms in times]
        stamp = calendar.timegm(tuple(int(x) for x in re.findall(r"\d+", lines[2])[:6]))
        found.append((begin, end, stamp))
    return found


def read_track(output):
    if output.suffix in (".mkv", ".mp4"):
        return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(output), "-map", "0:s:0", "-f", "srt", "-"],
                              capture_output=True, text=True).stdout
    side = output.with_suffix(".srt")
    return side.read_text() if side.exists() else ""


def frames(output):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", str(output), "-map", "0:v:0", "-f", "framemd5", "-"],
                          capture_output=True, text=True).stdout.splitlines()[-5:]


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        raw = work / "raw.h264"
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "10", "-pix_fmt", "yuv420p", *X264,
               "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", str(raw))
        # One recording starting at 22:10:05.5, and a channel of two with 20 s between them.
        single = work / "single"
        single.mkdir()
        subprocess.run([SEGMENT, str(raw), "25", f"{T0 + 5.5:.3f}", str(single / "cam.ktr")], check=True)
        channel = work / "channel"
        channel.mkdir()
        for start in (0.5, 30.5):
            subprocess.run([SEGMENT, str(raw), "25", f"{T0 + start:.3f}", str(channel / f"ch01_{int(start):03d}.ktr")],
                           check=True)
        for form in ("avi", "mp4", "mkv"):
            for name, args, start, length in (("one recording", [str(single / "cam.ktr")], 5.5, 10.0),
                                              ("joined across a 20 s gap", ["--join", str(channel)], 0.5, 40.0)):
                out = work / f"{form}-{name[:3]}"
                result = run(KTR2AVI, "--time-track", "-f", form, "-o", str(out), *args)
                outputs = list(out.glob(f"*.{form}"))
                what = f"{form}, {name}"
                check(result.returncode == 0 and len(outputs) == 1, f"{what}: converts ({result.stderr.strip()[:120]})")
                if not outputs:
                    continue
                found = cues(read_track(outputs[0]))
                # Each cue's text is the whole second of the time of day shown from its start on.
                right = all(text <= T0 + start + begin + 0.03 < text + 1 for begin, end, text in found)
                # A cue a second from 0 to the end (ffmpeg gives the cues of a fragmented MP4 no end: their starts tell).
                starts = [begin for begin, _, _ in found]
                covered = bool(starts) and starts[0] == 0 and all(0 < b - a <= 1.001 for a, b in zip(starts, starts[1:])) \
                    and length - 1.001 < starts[-1] < length
                check(right and covered, f"{what}: {len(found)} cues read the time of day, one a second, "
                      f"from 0 to {starts[-1] if starts else 0} s")
                if form == "mp4" and name.startswith("joined"):
                    played = browser_plays(out, outputs[0].name, "chromium")
                    check(played.get("ended") is True, f"{what}: Chromium plays it to its end with the text track: {played}")
                plain = work / f"plain-{form}-{name[:3]}"
                run(KTR2AVI, "-f", form, "-o", str(plain), *args)
                check(frames(outputs[0]) == frames(next(plain.glob(f"*.{form}"))), f"{what}: the pictures are untouched")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
