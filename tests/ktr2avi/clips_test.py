#!/usr/bin/env python3
"""ktr2avi --join on archives as a motion-triggered camera leaves them: short
clips (make_recorder_segment: the wall clock, a click at each whole second)
seconds, minutes, hours and days apart, and 2,000 of them, in every format.
Every picture recorded is in the joins, each at its time of day as ffmpeg
presents the output; the sound's clicks are where their seconds are (ffmpeg
decoding by the timestamps); and every figure a report gives is what ffprobe
counts in the output (pictures, sound, start and end).
  clips_test.py KTR2AVI MAKE_RECORDER_SEGMENT"""
import calendar
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checks import check, finish  # noqa: E402
from encoders import X264, x265  # noqa: E402
from terminal import on_terminal  # noqa: E402
from presented import clicks_in, decoded_sound, decoder_errors, report_disagrees, shown_times, video_packets  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
SEGMENT = os.path.abspath(sys.argv[2])
PICTURE = 0.04  # 25 fps
CLIP_PICTURES = 50  # a clip of 2 s
T0 = calendar.timegm((2023, 11, 14, 22, 10, 0))
FORMATS = ("avi", "mp4", "mkv")


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def clip_stream(path, size):
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-t", "2", "-pix_fmt", "yuv420p",
        *X264, "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", str(path))


def make_archive(folder, video, starts, *extra):
    folder.mkdir(parents=True)
    for start in starts:
        name = "ch01_" + subprocess.run(["date", "-u", "-d", f"@{start}", "+%Y%m%d_%H%M%S"], capture_output=True,
                                        text=True).stdout.strip() + ".ktr"
        result = run(SEGMENT, str(video), "25", f"{start:.3f}", str(folder / name), *extra)
        assert result.returncode == 0, result.stderr


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def joined(archive, out, fmt):
    report = out.with_suffix(".json")
    result = run(KTR2AVI, "--join", "-f", fmt, "-o", str(out), "--json", str(report), str(archive))
    outputs = json.loads(report.read_text())["outputs"] if report.exists() else []
    return result, outputs


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        video = work / "clip.h264"
        clip_stream(video, "320x240")
        # Clips of 2 s, gaps from seconds to most of an hour: one output each, every picture at its time.
        for gap in (20, 40, 120, 600, 3000):
            starts = [T0 + i * (2 + gap) for i in range(10)]
            archive = work / f"gap{gap}"
            make_archive(archive, video, starts)
            expected = [s - T0 + k * PICTURE for s in starts for k in range(CLIP_PICTURES)]
            seconds = sorted({float(s - T0 + k) for s in starts for k in range(2)})
            for fmt in FORMATS:
                what = f"10 clips {gap} s apart, {fmt}"
                result, outputs = joined(archive, work / f"out{gap}-{fmt}", fmt)
                check(result.returncode == 0 and len(outputs) == 1, f"{what}: one output, exit 0 ({result.stderr.strip()})")
                if len(outputs) != 1:
                    continue
                entry = outputs[0]
                path = pathlib.Path(entry["output"])
                times = shown_times(path)
                origin = min(times) if times else 0
                shown = [t - origin for t in times]
                check(len(shown) == len(expected) and all(abs(a - e) < PICTURE / 2 for a, e in zip(sorted(shown), expected)),
                      f"{what}: all {len(expected)} pictures, each at its time of day ({len(shown)} shown)")
                check(decoder_errors(path) == "", f"{what}: ffmpeg decodes it without an error")
                heard = clicks_in(decoded_sound(path))
                check(len(heard) == len(seconds) and all(abs(a - e) < 0.045 for a, e in zip(heard, seconds)),
                      f"{what}: each click at its second ({len(heard)} of {len(seconds)})")
                check(not report_disagrees(entry), f"{what}: every report figure is ffprobe's {report_disagrees(entry)}")

        # Days apart: an AVI starts a new output after an hour (its gap is filler); MP4 and Matroska keep the days as time.
        starts = [T0, T0 + 2 * 86400, T0 + 12 * 86400]
        archive = work / "days"
        make_archive(archive, video, starts)
        for fmt in FORMATS:
            what = f"3 clips days apart, {fmt}"
            result, outputs = joined(archive, work / f"days-{fmt}", fmt)
            check(result.returncode == 0 and len(outputs) == (3 if fmt == "avi" else 1),
                  f"{what}: {3 if fmt == 'avi' else 1} output(s), exit 0 ({len(outputs)})")
            total = sum(len(shown_times(pathlib.Path(entry["output"]))) for entry in outputs)
            check(total == 3 * CLIP_PICTURES, f"{what}: all {3 * CLIP_PICTURES} pictures ({total})")
            for entry in outputs:
                check(not report_disagrees(entry), f"{what}: every report figure is ffprobe's {report_disagrees(entry)}")
                size = pathlib.Path(entry["output"]).stat().st_size
                check(size < 2 << 20, f"{what}: the gap costs the file next to nothing ({size} bytes)")
            if fmt != "avi" and outputs:
                times = shown_times(pathlib.Path(outputs[0]["output"]))
                check(times and abs(max(times) - min(times) - (12 * 86400 + 2 - PICTURE)) < PICTURE,
                      f"{what}: the last picture is shown twelve days after the first")

        # Two outputs of one channel that start in one second (two names of one time, another codec), on
        # every core, 30 times: each has a name of its own and is the file its report's hash says.
        same = work / "same-second"
        same.mkdir()
        for name, codec in (("ch01_20231114_221000.ktr", X264), ("ch01-2023-11-14-22-10-00.ktr", x265())):
            run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2",
                "-pix_fmt", "yuv420p", *codec, "-g", "25", "-bf", "0", "-f", "mpegts", str(same / name))
        races = []
        for attempt in range(30):
            out = work / f"same-{attempt}"
            report = work / f"same-{attempt}.json"
            result = run(KTR2AVI, "--join", "-j", str(os.cpu_count() or 2), "--hash", "-o", str(out), "--json",
                         str(report), str(same))
            outputs = json.loads(report.read_text())["outputs"] if report.exists() else []
            names = sorted(pathlib.Path(entry.get("output", "")).name for entry in outputs)
            whole = all(entry.get("output_sha256") == sha256(entry["output"]) and decoder_errors(entry["output"]) == ""
                        for entry in outputs if entry.get("outcome") == "joined")
            if result.returncode != 0 or names != ["ch01_2023-11-14_221000-2.avi", "ch01_2023-11-14_221000.avi"] or \
                    not whole:
                races.append((attempt, result.returncode, names, result.stderr.strip()))
            shutil.rmtree(out, ignore_errors=True)
        check(not races, f"two outputs of one second never race: {races[:3]}")

        # 2,000 clips 30 s apart: 100,000 pictures in every format.
        small = work / "small.h264"
        clip_stream(small, "160x120")
        starts = [T0 + i * 32 for i in range(2000)]
        archive = work / "many"
        make_archive(archive, small, starts, "--no-sound")
        for fmt in FORMATS:
            what = f"2,000 clips 30 s apart, {fmt}"
            result, outputs = joined(archive, work / f"many-{fmt}", fmt)
            check(result.returncode == 0 and len(outputs) == 1, f"{what}: one output, exit 0")
            if outputs:
                packets = video_packets(pathlib.Path(outputs[0]["output"]))
                check(packets == 2000 * CLIP_PICTURES and outputs[0]["pictures"] == packets,
                      f"{what}: all 100,000 pictures, and the report says so ({packets}, {outputs[0]['pictures']})")
        # On a terminal, the join's live line counts the clips the output has read, as its MB do.
        _, said = on_terminal([KTR2AVI, "--join", "-o", str(work / "many-live"), str(archive)], 200)
        drawn = [piece for piece in said.split("\r") if piece.startswith("[") and piece.rstrip().endswith("now ch01")]
        counts = []
        for piece in drawn:
            done, _, rest = piece[1:].partition("/")
            megabytes = rest.split("] ", 1)[1].split(" MB", 1)[0].split(" of ")
            counts.append((int(done), float(megabytes[0]) / float(megabytes[1])))
        check(any(0 < share < 1 for _, share in counts) and
              all(abs(done - 2000 * share) <= 2000 * 0.05 + 2 for done, share in counts),
              f"the join's live line counts the clips read as its MB: {[d for d in drawn if ' 0.0 of' not in d][:2]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
