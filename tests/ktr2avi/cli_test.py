#!/usr/bin/env python3
"""ktr2avi end to end on Linux: a folder tree of recordings from ffmpeg
converted with -j 2 -r -o and a JSON report (every AVI read back by
ffprobe/ffmpeg, the report checked against them), --skip-existing, --probe,
and the failures: a file that is not a recording, a source that vanishes
before its turn, a full output disk, Ctrl-C in the middle of a batch, a bad
option. Each failure must give its reason and exit code and leave nothing
behind.    cli_test.py KTR2AVI"""
import datetime
import json
import re
import struct
import os
import signal
import subprocess
import sys
import tempfile
import time

from checks import check, finish
from encoders import X264, x265  # noqa: E402

KTR2AVI = sys.argv[1]
SEGMENT = sys.argv[2]  # make_recorder_segment: a recorder's framing with its wall clock


def run(*args, **kwargs):
    return subprocess.run([KTR2AVI, *args], capture_output=True, text=True, errors="replace", **kwargs)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-y", "-v", "error", *args], check=True)


def probe(path, stream, entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                          "stream=" + entries, "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    return out.strip().split(",") if out.strip() else []


def decode_errors(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True,
                          text=True).stderr.strip()


def leftovers(folder):
    return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.endswith(".converting")]


def clip(path, seconds, *encoder):
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000",
           "-t", str(seconds), "-pix_fmt", "yuv420p", *encoder, path)


with tempfile.TemporaryDirectory() as work:
    src, out = os.path.join(work, "src"), os.path.join(work, "out")
    os.makedirs(os.path.join(src, "sub", "deeper"))
    clip(os.path.join(src, "a.ktr"), 2, "-an", *X264, "-g", "25", "-f", "h264")
    clip(os.path.join(src, "sub", "b.KTR"), 2, "-an", *x265("keyint=25"),
         "-f", "hevc")
    clip(os.path.join(src, "sub", "deeper", "c.ktr"), 2, *X264, "-g", "25", "-c:a", "mp2", "-f", "vob")
    open(os.path.join(src, "notes.txt"), "w").write("not a recording, not named like one")

    # A tree, two at a time, into another folder, with a report.
    report = os.path.join(work, "report.json")
    done = run("-j", "2", "-r", "-o", out, "--json", report, src)
    check(done.returncode == 0, f"the tree converts (exit {done.returncode}: {done.stderr.strip()})")
    expected = {"a.ktr": ("a.avi", "h264", None), "sub/b.KTR": ("sub/b.avi", "hevc", None),
                "sub/deeper/c.ktr": ("sub/deeper/c.avi", "h264", "mp2")}
    entries = {os.path.relpath(e["source"], src): e for e in json.load(open(report))["recordings"]}
    check(sorted(entries) == sorted(expected), f"the report lists the three recordings: {sorted(entries)}")
    for source, (avi, codec, sound) in expected.items():
        path = os.path.join(out, avi)
        check(os.path.exists(path), f"{avi} is in the output tree")
        if not os.path.exists(path):
            continue
        fields = probe(path, "v:0", "codec_name,width,height,nb_read_packets")
        source_packets = probe(os.path.join(src, source), "v:0", "nb_read_packets")
        check(fields[:3] == [codec, "320", "240"], f"{avi}: ffprobe reads {fields}")
        check(fields[3:] == source_packets, f"{avi}: every picture ({fields[3:]} of {source_packets})")
        check(decode_errors(path) == "", f"{avi}: decodes without an error")
        check(probe(path, "a:0", "codec_name") == ([sound] if sound else []), f"{avi}: sound {sound}")
        entry = entries.get(source, {})
        check(entry.get("outcome") == "converted" and entry.get("output") == path, f"report: {source} converted")
        check(str(entry.get("pictures")) == fields[3], f"report: {source} has {entry.get('pictures')} pictures")
        check(entry.get("video", {}).get("width") == 320 and entry.get("video", {}).get("height") == 240
              and entry.get("video", {}).get("codec") == {"h264": "H.264", "hevc": "H.265"}[codec],
              f"report: {source} video {entry.get('video')}")
        check((entry.get("sound") != "none") == bool(sound), f"report: {source} sound {entry.get('sound')}")
        check(abs(entry.get("duration", 0) - 2.0) < 0.05 and entry.get("bytes") == os.path.getsize(path),
              f"report: {source} lasts {entry.get('duration')} s, {entry.get('bytes')} bytes")
    check(leftovers(out) == [], "nothing left behind")

    # Again with --skip-existing: nothing is touched.
    times = {p: os.path.getmtime(os.path.join(out, p)) for p, _, _ in expected.values()}
    again = run("-r", "-o", out, "--skip-existing", src)
    check(again.returncode == 0 and again.stdout.count("skipped ") == 3, "--skip-existing skips all three")
    check(all(os.path.getmtime(os.path.join(out, p)) == t for p, t in times.items()), "the AVIs are untouched")

    # --probe writes nothing and says what each holds.
    probed_report = os.path.join(work, "probe.json")
    probed = run("--probe", "-r", "--json", probed_report, src)
    lines = probed.stdout
    check(probed.returncode == 0 and "program stream, H.264 320x240 at 25 fps, 2.0 s (50 pictures), sound: MPEG audio"
          in lines and "bare stream, H.265 320x240" in lines, "--probe says what each holds")
    check(all(e["outcome"] == "probed" and e["pictures"] == 50 for e in json.load(open(probed_report))["recordings"]),
          "--probe's report counts every picture")
    check(not any(f.endswith(".avi") for _, _, files in os.walk(src) for f in files), "--probe writes no AVI")

    # A probe that estimates from the first and last timestamps counts the
    # pictures (50), not the spaces between them (49): in every container,
    # with and without sound, and where the muxer leaves pictures without a
    # stamp (it stamps a packet only where a picture starts in it): the last
    # shown, a P picture sent before its B pictures, or most pictures of a
    # still scene, many to a packet.
    counted = os.path.join(work, "counted")
    os.makedirs(counted)
    for scene in ("testsrc2=size=320x240:rate=25", "color=gray:size=320x240:rate=25"):
        for bframes in ("0", "3"):
            for sound in (("-c:a", "mp2"), ("-an",)):
                name = f"{scene.split('=')[0]}-bf{bframes}{'-sound' if len(sound) > 1 else ''}"
                for form, container in (("vob", "ps"), ("mpegts", "ts")):
                    ffmpeg("-f", "lavfi", "-i", scene, "-f", "lavfi", "-i",
                           "sine=sample_rate=48000", "-t", "2", "-pix_fmt", "yuv420p", *X264, "-bf", bframes,
                           "-g", "25", *sound, "-f", form, os.path.join(counted, f"{container}-{name}.ktr"))
    segment_stream = os.path.join(work, "segment.h264")
    clip(segment_stream, 2, "-an", *X264, "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264")
    for extra, name in (([], "framed-sound.ktr"), (["--no-sound"], "framed.ktr")):
        subprocess.run([SEGMENT, segment_stream, "25", "1700000000.000", os.path.join(counted, name), *extra],
                       check=True)
    counted_report = os.path.join(work, "counted.json")
    run("--probe", "--json", counted_report, counted)
    for entry in json.load(open(counted_report))["recordings"]:
        check(entry.get("duration_estimated") and entry["pictures"] == 50,
              f"--probe counts {entry['pictures']} of the 50 pictures of {os.path.basename(entry['source'])}")
    # The join's plan ends where the last picture's time ends: 50 pictures of 40 ms.
    plan_report = os.path.join(work, "plan.json")
    run("--probe", "--join", "--json", plan_report, "-o", os.path.join(work, "plan"),
        os.path.join(counted, "ps-color-bf3-sound.ktr"))
    planned = json.load(open(plan_report))["outputs"]
    lasts = [datetime.datetime.fromisoformat(o["end"]) - datetime.datetime.fromisoformat(o["start"]) for o in planned]
    check(lasts == [datetime.timedelta(seconds=2)], f"the join's plan lasts 2 s: {lasts}")

    # A recorder's own framing (a second writer of it, beside the library tests'):
    # 20-byte headers with a magic, the length, the kind, a counter, the time
    # in ms and the time of day; pictures and 40 ms blocks of A-law.
    framed_src = os.path.join(work, "framed")
    os.makedirs(framed_src)
    clean, law = os.path.join(work, "framed.h264"), os.path.join(work, "framed.alaw")
    clip(clean, 2, "-an", *X264, "-g", "25", "-x264-params", "aud=1", "-f", "h264")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "2", "-f", "alaw", law)
    stream, sound = open(clean, "rb").read(), open(law, "rb").read()
    starts = [m.start() for m in re.finditer(b"\x00\x00\x00\x01\x09", stream)] + [len(stream)]
    frames = [(True, stream[a:b], i * 40) for i, (a, b) in enumerate(zip(starts, starts[1:]))]
    frames += [(False, sound[i:i + 320], i // 8) for i in range(0, len(sound) - 319, 320)]
    frames.sort(key=lambda f: (f[2], f[0]))
    with open(os.path.join(framed_src, "framed.ktr"), "wb") as framed:
        for count, (picture, payload, ms) in enumerate(frames):
            framed.write(b"HXVF" + struct.pack("<IBBHII", len(payload), 1 if picture else 2, 0, count & 0xFFFF,
                                              500000 + ms, 1700000000 + ms // 1000) + payload)
    framed_report = os.path.join(work, "framed.json")
    said = run("--probe", "--json", framed_report, framed_src)
    check(said.returncode == 0 and "recorder framing: 20-byte header, magic at 0, length at 4 (32-bit LE, payload)"
          in said.stdout and "sound: G.711 A-law 8000 Hz mono" in said.stdout
          and "recorded 2023-11-14 22:13:20" in said.stdout, f"--probe says how it is framed: {said.stdout.strip()}")
    entry = json.load(open(framed_report))["recordings"][0]
    check(entry["recorded"] == "2023-11-14 22:13:20" and entry["container"].startswith("recorder framing")
          and entry["pictures"] == 50, f"the report says it too: {entry}")
    converted = run(framed_src)
    framed_avi = os.path.join(framed_src, "framed.avi")
    check(converted.returncode == 0 and probe(framed_avi, "a:0", "codec_name") == ["pcm_alaw"]
          and probe(framed_avi, "v:0", "nb_read_packets") == ["50"] and decode_errors(framed_avi) == "",
          "a framed recording converts with its sound")
    # Its date goes into Matroska's DateUTC and MP4's creation time; Matroska
    # keeps the A-law sound, MP4 keeps it as FLAC.
    formats_report = os.path.join(work, "framed-mkv.json")
    run("--format", "mkv", "--json", formats_report, framed_src)
    run("--format", "mp4", "--json", formats_report + ".mp4", framed_src)
    mkv, mp4 = os.path.join(framed_src, "framed.mkv"), os.path.join(framed_src, "framed.mp4")
    dated = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time", "-of", "csv=p=0", mkv],
                           capture_output=True, text=True).stdout.strip()
    check(dated.startswith("2023-11-14T22:13:20") and probe(mkv, "a:0", "codec_name") == ["pcm_alaw"],
          f"Matroska keeps the date ({dated}) and the A-law sound")
    left_out = json.load(open(formats_report + ".mp4"))["recordings"][0].get("sound_left_out", "")
    created = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time", "-of", "csv=p=0", mp4],
                             capture_output=True, text=True).stdout.strip()
    decoded = [subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"],
                              capture_output=True).stdout for path in (mp4, framed_avi)]
    check(probe(mp4, "a:0", "codec_name") == ["flac"] and not left_out and created.startswith("2023-11-14T22:13:20")
          and len(decoded[0]) > 0 and decoded[0] == decoded[1],
          f"MP4 keeps the date ({created}) and the A-law sound as FLAC, every sample as the AVI's ({left_out})")

    # A file that is not a recording.
    bad = os.path.join(work, "bad")
    os.makedirs(bad)
    open(os.path.join(bad, "text.ktr"), "w").write("hello " * 1000)
    refused = run(bad)
    check(refused.returncode == 1 and "not a recording we can read: found" in refused.stderr,
          f"a text file is refused with its reason: {refused.stderr.strip()}")
    check(os.listdir(bad) == ["text.ktr"], "and leaves nothing behind")

    # A source that vanishes before its turn. Between the first recording and
    # it lies a FIFO: once the first one's AVI is in place, the only job is
    # waiting to open the FIFO (no writer has opened it), and stays there
    # while the source goes; the test's own open lets it on.
    gone = os.path.join(work, "gone")
    os.makedirs(gone)
    with open(os.path.join(gone, "1-big.ktr"), "wb") as big:
        one = open(os.path.join(src, "a.ktr"), "rb").read()
        for _ in range(max(1, (60 << 20) // len(one))):
            big.write(one)
    clip(os.path.join(gone, "2-gone.ktr"), 1, "-an", *X264, "-f", "h264")
    wait = os.path.join(gone, "1-wait.ktr")  # the sources go in the order named
    os.mkfifo(wait)
    batch = subprocess.Popen([KTR2AVI, "-j", "1", os.path.join(gone, "1-big.ktr"), wait, os.path.join(gone, "2-gone.ktr")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    while not os.path.exists(os.path.join(gone, "1-big.avi")) and batch.poll() is None:
        time.sleep(0.002)
    os.remove(os.path.join(gone, "2-gone.ktr"))
    os.close(os.open(wait, os.O_WRONLY))
    said, complaint = batch.communicate(timeout=300)
    os.remove(wait)
    check(batch.returncode == 1 and "2-gone.ktr: no such file or folder" in complaint,
          f"a vanished source gives its reason: {complaint.strip()}")
    check(sorted(os.listdir(gone)) == ["1-big.avi", "1-big.ktr"], f"the rest converts, nothing else: {os.listdir(gone)}")

    # A full output disk: filled within the first megabytes (written on the
    # conversion's thread) and later (written beside it).
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    for size in ("1m", "12m"):
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", disk]).returncode != 0:
            check(False, f"a {size} tmpfs for the full-disk case (needs root)")
            continue
        try:
            full = run("-o", disk, os.path.join(gone, "1-big.ktr"))
            check(full.returncode == 1 and "the disk is full" in full.stderr,
                  f"a full disk of {size}: {full.stderr.strip()}")
            check(os.listdir(disk) == [], f"leaves nothing on it: {os.listdir(disk)}")
        finally:
            subprocess.run(["umount", disk])

    # A report on a full disk: the one there stays whole, none is left where there was none, and the
    # message says why.
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk]).returncode != 0:
        check(False, "a tmpfs for the full report disk (needs root)")
    else:
        try:
            old = os.path.join(disk, "old.json")
            with open(old, "w") as f:
                f.write('{"the": "report there before"}\n')
            filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT)
            try:
                while os.write(filler, b"\0" * 4096) > 0:
                    pass
            except OSError:
                pass
            os.close(filler)
            out = os.path.join(work, "report-out")
            for name in ("old.json", "new.json"):
                report = os.path.join(disk, name)
                result = run("-o", out, "--json", report, os.path.join(gone, "1-big.ktr"))
                check(result.returncode == 1 and f"cannot write the report {report}: the disk is full" in result.stderr,
                      f"a report on a full disk ({name}) says why: {result.stderr.strip()}")
            with open(old) as f:
                check(f.read() == '{"the": "report there before"}\n', "the report there before stays whole")
            check(sorted(os.listdir(disk)) == ["filler", "old.json"], f"nothing else is left: {os.listdir(disk)}")
        finally:
            subprocess.run(["umount", disk])

    # Ctrl-C in the middle of a batch: the batch is stopped (SIGSTOP) with a
    # conversion's temporary file there, the interrupt queued and the batch
    # let go, so that it lands mid-conversion however fast the machine.
    many = os.path.join(work, "many")
    os.makedirs(many)
    for i in range(6):
        os.link(os.path.join(gone, "1-big.ktr"), os.path.join(many, f"{i}.ktr"))
    batch = subprocess.Popen([KTR2AVI, "-j", "2", many], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    interrupted = False
    while not interrupted and batch.poll() is None:
        if not leftovers(many):
            time.sleep(0.002)
            continue
        batch.send_signal(signal.SIGSTOP)
        interrupted = bool(leftovers(many))
        if interrupted:
            batch.send_signal(signal.SIGINT)
        batch.send_signal(signal.SIGCONT)
    said, complaint = batch.communicate(timeout=120)
    check(interrupted and batch.returncode == 130, f"Ctrl-C mid-conversion exits 130 ({batch.returncode})")
    summary = re.search(r"(\d+) converted, 0 skipped, 0 failed, (\d+) interrupted in", said)
    check(summary is not None and sum(map(int, summary.groups())) == 6,
          f"the summary counts what was interrupted: {said.strip().splitlines()[-1:]}")
    check(leftovers(many) == [], "Ctrl-C leaves no .converting behind")
    for avi in [f for f in os.listdir(many) if f.endswith(".avi")]:
        check(decode_errors(os.path.join(many, avi)) == "", f"{avi}, finished before Ctrl-C, is whole")

    # Usage errors.
    check(run("--nope", src).returncode == 2, "an unknown option exits 2")
    helped = run("--help")
    check(helped.returncode == 0 and "into AVI, MP4 or Matroska files" in helped.stdout, "--help names all three formats")
    check(run("--version").stdout.startswith("ktr2avi "), "--version says the version")

finish()
