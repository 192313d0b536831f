#!/usr/bin/env python3
"""ktr2avi and a recorder's file of several cameras: a framing whose frames
say which camera took them (written by make_known_framing, two cameras
interleaved) converts to one output a camera, NAME.avi for the first and
NAME_ch2.avi for the second, each with every picture and its sound; --probe
and the report say how many cameras there are; --join makes each camera a
channel of its own; --framing chooses the
reading (a known framing by name, the learner, none) and refuses a name it
does not know.    cameras_test.py KTR2AVI MAKE_KNOWN_FRAMING"""
import json
import os
import subprocess
import sys
import tempfile

from checks import check, finish
from encoders import X264

KTR2AVI, MAKE = sys.argv[1], sys.argv[2]


def run(*args):
    return subprocess.run([KTR2AVI, *args], capture_output=True, text=True, errors="replace")


def count(path, stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                          "stream=nb_read_packets", "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


with tempfile.TemporaryDirectory() as work:
    video = os.path.join(work, "clip.h264")
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "4",
                    "-pix_fmt", "yuv420p", *X264, "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert",
                    "-f", "h264", video], check=True)
    src, out = os.path.join(work, "src"), os.path.join(work, "out")
    os.makedirs(src)
    recording = os.path.join(src, "front.ktr")
    subprocess.run([MAKE, "dhav", video, recording, "--cameras", "2"], check=True)

    probed = run("--probe", recording)
    check(probed.returncode == 0 and "known framing: dhav" in probed.stdout and "2 cameras" in probed.stdout,
          f"--probe names the framing and counts 2 cameras: {probed.stdout.strip()}")

    report = os.path.join(work, "report.json")
    done = run("-o", out, "--json", report, recording)
    check(done.returncode == 0, f"the file of two cameras converts (exit {done.returncode}: {done.stderr.strip()})")
    first, second = os.path.join(out, "front.avi"), os.path.join(out, "front_ch2.avi")
    for path in (first, second):
        check(os.path.exists(path) and count(path, "v:0") == 100 and count(path, "a:0") > 0,
              f"{os.path.basename(path)}: every picture of its camera (100) and its sound")
    entry = json.load(open(report))["recordings"][0] if os.path.exists(report) else {}
    check(entry.get("cameras") == 2 and entry.get("camera_outputs") == [second],
          f"the report gives the cameras and the second's output: {entry.get('cameras')}, {entry.get('camera_outputs')}")

    # --join: each camera a channel of its own.
    joined = os.path.join(work, "joined")
    done = run("--join", "-o", joined, recording)
    outputs = sorted(os.listdir(joined)) if os.path.isdir(joined) else []
    check(done.returncode == 0 and len(outputs) == 2 and any("_ch2" in name for name in outputs),
          f"--join writes a channel a camera: {outputs} {done.stderr.strip()}")
    for name in outputs:
        check(count(os.path.join(joined, name), "v:0") == 100, f"--join: {name} holds its camera's 100 pictures")

    # --framing: by name, the learner, none, and a name nobody knows.
    named = run("--probe", "--framing", "dhav", recording)
    check(named.returncode == 0 and "known framing: dhav" in named.stdout, "--framing dhav reads it by its row")
    learnt = run("--probe", "--framing", "learn", recording)
    check(learnt.returncode == 0 and "24-byte header" in learnt.stdout and "time at 20 (ms, wrapping)" in learnt.stdout,
          f"--framing learn learns it, its clock a counter the cameras share: {learnt.stdout.strip()}")
    bare = run("--probe", "--framing", "none", recording)
    check("known framing" not in bare.stdout and "24-byte header" not in bare.stdout,
          f"--framing none reads no framing: {bare.stdout.strip()} {bare.stderr.strip()}")
    unknown = run("--probe", "--framing", "nosuch", recording)
    check(unknown.returncode == 2 and "dhav, start-code-kinds, hxvs" in unknown.stderr,
          f"an unknown --framing is refused with the names: {unknown.stderr.strip()}")
finish()
