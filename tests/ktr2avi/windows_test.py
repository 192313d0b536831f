#!/usr/bin/env python3
"""Windows that open mid-second, in every format: a transport stream of
H.264 with B-pictures and MPEG or AAC sound that flashes white and beeps at
the same instant each whole second, joined from 08:00:17.2, 08:00:29.9,
08:00:30.5 and 08:00:44.7. As ffmpeg presents each output (an MP4's edit
list applied, the sound by its timestamps), every beep is within a sound
frame of its flash; an AVI, which has no timestamps, as ffmpeg's own AVI of
the recording. The output is named after its first picture shown, and
Chromium plays the MP4 to its end.
  windows_test.py KTR2AVI"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checks import check, finish  # noqa: E402
from encoders import X264  # noqa: E402
from formats_test import browser_plays  # noqa: E402
from presented import clicks_in, decoded_sound, flashes_in, report_disagrees  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
WINDOWS = ("08:00:17.2", "08:00:29.9", "08:00:30.5", "08:00:44.7")
SOUND_FRAME = 0.025  # MPEG audio's 24 ms, AAC's 21 ms


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def to_seconds(clock):
    hours, minutes, seconds = clock.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def beeps_after_flashes(path):
    """For each flash shown (at 0 or later), how long after it the nearest beep is heard."""
    beeps = clicks_in(decoded_sound(path))
    return [min(beeps, key=lambda b: abs(b - f)) - f for f in flashes_in(path) if f >= -0.001] if beeps else []


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for sound in ("mp2", "aac"):
            folder = tmp / sound
            folder.mkdir()
            recording = folder / "ch01_2023-11-14_08-00-00.ktr"
            result = run("ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                         "testsrc2=size=320x240:rate=25,drawbox=c=white:t=fill:enable='eq(mod(n\\,25)\\,0)'",
                         "-f", "lavfi", "-i",
                         "aevalsrc=if(lt(mod(t\\,1)\\,0.06)\\,0.8*sin(2*PI*1000*t)\\,0.02*sin(2*PI*200*t)):s=48000",
                         "-t", "60", "-pix_fmt", "yuv420p", *X264, "-g", "50", "-bf", "3", "-c:a", sound,
                         "-f", "mpegts", str(recording))
            assert result.returncode == 0, result.stderr
            remux = tmp / f"{sound}.avi"
            run("ffmpeg", "-v", "error", "-i", str(recording), "-c", "copy", str(remux))
            theirs = beeps_after_flashes(remux)
            for form in ("mp4", "mkv", "avi"):
                for window in WINDOWS:
                    what = f"{sound} {form} from {window}"
                    plain = window.replace(":", "")  # (ffmpeg's movie filter reads a colon as its own)
                    out, report = tmp / f"{sound}-{form}-{plain}", tmp / f"{sound}-{form}-{plain}.json"
                    result = run(KTR2AVI, "--join", "-f", form, "--from", f"2023-11-14 {window}", "--to",
                                 "2023-11-14 08:00:55", "-o", str(out), "--json", str(report), str(folder))
                    entries = json.loads(report.read_text())["outputs"] if report.exists() else []
                    path = pathlib.Path(entries[0]["output"]) if len(entries) == 1 else tmp / "none"
                    check(result.returncode == 0 and path.is_file(), f"{what}: joined ({result.stderr.strip()[:120]})")
                    if not path.is_file():
                        continue
                    check(not report_disagrees(entries[0]),
                          f"{what}: every report figure is ffprobe's {report_disagrees(entries[0])}")
                    offsets = beeps_after_flashes(path)
                    if form == "avi":
                        # No timestamps: ffmpeg shows the pictures a reordering delay late, as in its own AVI.
                        good = bool(offsets) and all(abs(a - theirs[0]) <= SOUND_FRAME for a in offsets)
                    else:
                        good = len(offsets) >= 10 and all(abs(a) <= SOUND_FRAME for a in offsets)
                    check(good, f"{what}: each beep after its flash by {sorted({round(a * 1000) for a in offsets})} ms"
                          + (f" (ffmpeg's own AVI: {round(theirs[0] * 1000)} ms)" if form == "avi" and theirs else ""))
                    # The first picture shown opens the window: in an MP4 the first at or after its start, in
                    # the others the key picture before; the name is its second.
                    start = entries[0].get("real_start", "")
                    opened = to_seconds(start[11:]) - to_seconds(window)
                    check(path.name == "ch01_2023-11-14_" + start[11:19].replace(":", "") + "." + form and
                          (0 <= opened < 0.04 if form == "mp4" else -2 < opened <= 0),
                          f"{what}: named after its first picture shown: {path.name}, from {start}")
                    if form == "mp4" and window == WINDOWS[-1] and sound == "aac":
                        played = browser_plays(path.parent, path.name, "chromium")
                        check(played.get("ended") is True and played.get("frames", 0) >= 240,
                              f"{what}: Chromium plays it to its end: {played}")
    finish()


main()
