#!/usr/bin/env python3
"""Checks an AVI the tool wrote from a recording in a program or transport
stream, with ffprobe / ffmpeg as the reader: both streams with the expected
codecs, every picture decoded as the recording's, no decode error, and the
sound: the same packets (coded sound) or the same samples (G.711, against
the raw sound the recording was made from); then GStreamer and VLC read it
whole (tests/players).

  check_recording.py RECORDING AVI VIDEO AUDIO RATE CHANNELS [RAW_FORMAT RAW]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "players"))
import players  # noqa: E402


def run(*args):
    return subprocess.run(args, capture_output=True).stdout


def stream(path, selector, fields):
    lines = run("ffprobe", "-v", "quiet", "-select_streams", selector, "-show_entries", "stream=" + fields,
                "-of", "csv=p=0", path).decode().split()
    return lines[-1] if lines else ""


def pictures(path):
    out = run("ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
              "-f", "framemd5", "-").decode()
    return [line.rsplit(",", 1)[1].strip() for line in out.splitlines() if line and not line.startswith("#")]


def sound_packets(path, aac):
    args = ["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-c", "copy"]
    args += ["-bsf:a", "aac_adtstoasc"] if aac else []
    out = run(*args, "-f", "framemd5", "-").decode()
    return [line.split(",")[5].strip() for line in out.splitlines() if line and not line.startswith("#")]


def samples(path, *input_options):
    return run("ffmpeg", "-v", "error", *input_options, "-i", path, "-map", "0:a:0", "-f", "s16le", "-")


def main():
    recording, avi, video, audio, rate, channels = sys.argv[1:7]
    failures = []
    if stream(avi, "v:0", "codec_name") != video:
        failures.append("video codec " + stream(avi, "v:0", "codec_name"))
    got = stream(avi, "a:0", "codec_name,sample_rate,channels")
    if got != f"{audio},{rate},{channels}":
        failures.append("sound " + got)
    errors = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-f", "null", "-"], capture_output=True).stderr
    if errors:
        failures.append("decode errors: " + errors.decode()[:200])
    expected = pictures(recording)
    if not expected or pictures(avi) != expected:
        failures.append(f"pictures differ ({len(pictures(avi))} against {len(expected)})")
    if len(sys.argv) > 8:
        raw = samples(sys.argv[8], "-f", sys.argv[7], "-ar", "8000", "-ac", "1")
        if samples(avi) != raw:
            failures.append("sound samples differ from the raw sound")
    else:
        theirs, ours = sound_packets(recording, audio == "aac"), sound_packets(avi, audio == "aac")
        runs = [i for i in range(len(theirs)) if theirs[i:i + len(ours)] == ours]
        if not ours or not runs or runs[0] > 50:
            failures.append("sound packets are not a run of the recording's")
    # The players people use read it whole too.
    lines, whole = players.read_whole(avi, len(expected), True)
    print("\n".join(lines))
    if not whole:
        failures.append("a player does not read it whole")
    print(("FAIL " if failures else "ok ") + avi + ": " + ("; ".join(failures) or f"{video} {audio} {len(expected)} pictures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
