#!/usr/bin/env python3
"""Damage costs only its frames: a transport and a program stream of 60 s
with MPEG audio, each with a 4 KiB stretch zeroed (a bad sector) or garbled at
several places, stay what they are. The probe names the container and the
sound, the output keeps the sound and every picture ffmpeg's own remux of the
same damaged file keeps, and ffmpeg's decoders complain about our output no
more than about that remux.
  damage_test.py KTR2AVI"""
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checks import check, finish  # noqa: E402
from encoders import X264  # noqa: E402
from presented import decoder_errors  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
BLOCK = 4096
PLACES = (0, 256 << 10, 1 << 20, 2 << 20, 3584 << 10)  # the first sector, in the probe's front, and past it
CONTAINERS = {"transport stream": "mpegts", "program stream": "mpeg"}


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def packets(path, stream):
    result = run("ffprobe", "-v", "error", "-select_streams", stream, "-count_packets", "-show_entries",
                 "stream=nb_read_packets", "-of", "csv=p=0", str(path))
    return int(result.stdout.strip() or 0)


def complaints(path):
    """Lines ffmpeg's decoders (not its muxer) print decoding the file whole."""
    return sum(1 for line in decoder_errors(path).splitlines() if "h264 @" in line or "mp2 @" in line)


def damaged(source, target, place, garbled):
    data = bytearray(source.read_bytes())
    data[place:place + BLOCK] = random.Random(place).randbytes(BLOCK) if garbled else bytes(BLOCK)
    target.write_bytes(bytes(data))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        totals = {"ours": 0, "remux": 0}
        for container, muxer in CONTAINERS.items():
            whole = tmp / f"{muxer}.ktr"
            result = run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi",
                         "-i", "sine=frequency=440:sample_rate=48000", "-t", "60", "-pix_fmt", "yuv420p", *X264,
                         "-g", "50", "-b:v", "1M", "-c:a", "mp2", "-b:a", "128k", "-f", muxer, str(whole))
            assert result.returncode == 0, result.stderr
            for place in PLACES:
                for garbled in (False, True):
                    what = f"{container}, 4 KiB {'garbled' if garbled else 'zeroed'} at {place >> 10} KiB"
                    recording = tmp / f"{muxer}-{place}-{int(garbled)}.ktr"
                    damaged(whole, recording, place, garbled)
                    probe = run(KTR2AVI, "--probe", str(recording)).stdout
                    check(container in probe and "sound: MPEG audio" in probe, f"{what}: the probe reads it as it is")
                    out = tmp / recording.stem
                    result = run(KTR2AVI, "-o", str(out), str(recording))
                    ours = out / (recording.stem + ".avi")
                    remux = tmp / (recording.stem + ".remux.avi")
                    run("ffmpeg", "-v", "quiet", "-i", str(recording), "-c", "copy", str(remux))
                    check(result.returncode == 0 and ours.is_file(), f"{what}: converted")
                    kept = {kind: (packets(ours, kind), packets(remux, kind)) for kind in ("v:0", "a:0")}
                    check(kept["v:0"][0] >= kept["v:0"][1],
                          f"{what}: every picture the remux keeps ({kept['v:0'][0]} of its {kept['v:0'][1]})")
                    # The sound starts with the first picture shown; the damage may take a pack of it (0.128 s).
                    sound, pictures = kept["a:0"][0] * 1152 / 48000, kept["v:0"][0] / 25
                    check(sound >= pictures - 0.5, f"{what}: the sound ({sound:.2f} s beside {pictures:.2f} s of pictures)")
                    counts = complaints(ours), complaints(remux)
                    totals["ours"] += counts[0]
                    totals["remux"] += counts[1]
                    # A picture the damage cut may decode with one complaint where the remux, which glues the
                    # bytes after the damage on, happens to decode without: one, and no more.
                    check(counts[0] <= counts[1] + 1,
                          f"{what}: ffmpeg complains {counts[0]} times about ours, {counts[1]} about its remux")
                    for path in (ours, remux):
                        path.unlink(missing_ok=True)
        check(totals["ours"] <= totals["remux"],
              f"over every place, ffmpeg complains {totals['ours']} times about ours, {totals['remux']} about its remux")
    finish()


main()
