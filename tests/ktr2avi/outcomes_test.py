#!/usr/bin/env python3
"""ktr2avi says what happened, and nothing that did not: two recordings of
one name in two folders never write one output (with one worker and with
every core), and each way a run can do nothing, or less than asked, is said
with its exit code before any work is lost: a report that cannot be
written, nothing to convert, a missing source, an option that does nothing
where it stands, an output folder that refuses files.
    outcomes_test.py KTR2AVI"""
import json
import os
import subprocess
import urllib.parse
import sys
import tempfile

from checks import check, finish
from encoders import X264

KTR2AVI = sys.argv[1]


def run(*args):
    return subprocess.run([KTR2AVI, *args], capture_output=True, text=True, errors="replace")


def clip(path, seconds, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-t",
                    str(seconds), "-pix_fmt", "yuv420p", *X264, "-f", "h264", path], check=True)


def pictures_and_size(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_packets,width", "-of", "csv=p=0", path], capture_output=True, text=True)
    return out.stdout.strip()


def mpeg_crc32(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = (crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def private_sound(ts):
    """A transport stream's MPEG audio as private data (stream type 0x06, no descriptor) whose bytes are
    scrambled behind intact PES headers: a stream that may be sound, which nothing identifies."""
    packets = [bytearray(ts[i:i + 188]) for i in range(0, len(ts) - 187, 188)]
    def payload_at(p):
        return 4 + (1 + p[4] if p[3] & 0x20 else 0)
    pmt_pid = audio = None
    for p in packets:
        pid = (p[1] & 0x1F) << 8 | p[2]
        at = payload_at(p)
        if pid == 0 and p[1] & 0x40:
            section = at + 1 + p[at]
            pmt_pid = (p[section + 10] & 0x1F) << 8 | p[section + 11]
        elif pid == pmt_pid and p[1] & 0x40:
            section = at + 1 + p[at]
            length = (p[section + 1] & 0x0F) << 8 | p[section + 2]
            entry = section + 12 + ((p[section + 10] & 0x0F) << 8 | p[section + 11])
            while entry < section + 3 + length - 4:
                if p[entry] in (0x03, 0x04):
                    p[entry] = 0x06
                    audio = (p[entry + 1] & 0x1F) << 8 | p[entry + 2]
                entry += 5 + ((p[entry + 3] & 0x0F) << 8 | p[entry + 4])
            crc = mpeg_crc32(bytes(p[section:section + 3 + length - 4]))
            p[section + 3 + length - 4:section + 3 + length] = crc.to_bytes(4, "big")
        elif pid == audio:
            start = at + (9 + p[at + 8] if p[1] & 0x40 else 0)
            for i in range(start, 188):
                p[i] ^= 0x55
    return b"".join(packets)


def files(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, names in os.walk(folder) for f in names)


with tempfile.TemporaryDirectory() as work:
    # A name in GBK, the recorders' own: the report leads back to the file and says it in its characters.
    gbk = os.path.join(work, "gbk").encode()
    named = os.path.join(gbk, "摄像机_通道1.ktr".encode("gbk"))
    clip(os.path.join(work, "gbk", "x.ktr"), 1, "160x120")
    os.rename(os.path.join(work, "gbk", "x.ktr").encode(), named)
    report, page = os.path.join(work, "gbk.json"), os.path.join(work, "gbk.html")
    done = subprocess.run([KTR2AVI.encode(), b"--json", report.encode(), gbk], capture_output=True)
    entry = json.load(open(report, encoding="utf-8"))["recordings"][0] if os.path.exists(report) else {}
    check(entry.get("source", "").endswith("摄像机_通道1.ktr"), f"a GBK name reads in its characters: {entry.get('source')}")
    back = urllib.parse.unquote_to_bytes(entry.get("source_escaped", ""))
    check(back == named and os.path.exists(urllib.parse.unquote_to_bytes(entry.get("output_escaped", ""))),
          f"its escaped bytes lead back to the recording and its output: {entry.get('source_escaped')}")
    subprocess.run([KTR2AVI.encode(), b"--timeline", page.encode(), gbk], capture_output=True)
    shown = open(page, encoding="utf-8").read() if os.path.exists(page) else ""
    check("摄像机_通道1.ktr" in shown, "the page shows the name in its characters, as UTF-8")

    a, b = os.path.join(work, "A", "cam.ktr"), os.path.join(work, "B", "cam.ktr")
    clip(a, 1, "160x120")
    clip(b, 2, "320x240")
    kinds = {"A/cam.avi": "160,25", "B/cam.avi": "320,50"}

    # One name in two folders: each output keeps its folder below -o, whatever the workers' order.
    for jobs in ("1", str(os.cpu_count() or 2)):
        out = os.path.join(work, "out-j" + jobs)
        done = run("-j", jobs, "-o", out, os.path.join(work, "A"), os.path.join(work, "B"))
        check(done.returncode == 0, f"-j {jobs}: both convert (exit {done.returncode}: {done.stderr.strip()})")
        check(files(out) == sorted(kinds), f"-j {jobs}: two outputs, each below its folder: {files(out)}")
        for name, expected in kinds.items():
            path = os.path.join(out, name)
            check(os.path.exists(path) and pictures_and_size(path) == expected,
                  f"-j {jobs}: {name} is its own recording ({pictures_and_size(path) if os.path.exists(path) else 'none'})")
        check("would both be written to" in done.stderr, f"-j {jobs}: the move is said: {done.stderr.strip()}")
        check(f"-> {os.path.join(out, 'A', 'cam.avi')}" in done.stdout and f"-> {os.path.join(out, 'B', 'cam.avi')}" in done.stdout,
              f"-j {jobs}: each line names its own output")

    # One name in two runs: a second run's output of another recording never replaces the first's unasked
    # (nor does --skip-existing skip it as though it were its own); the same recording again is replaced,
    # and --overwrite replaces the other's. The same, joined.
    for folder in ("A", "B"):  # one channel's name and time in both
        os.makedirs(os.path.join(work, "J" + folder))
        os.link(os.path.join(work, folder, "cam.ktr"), os.path.join(work, "J" + folder, "ch01_20231114_221000.ktr"))
    for what, extra, name, prefix in (("a conversion", [], "cam.avi", ""),
                                      ("a join", ["--join"], "ch01_2023-11-14_221000.avi", "J")):
        out = os.path.join(work, "runs-" + extra[0][2:] if extra else "runs")
        first = run(*extra, "-o", out, os.path.join(work, prefix + "A"))
        made = sorted(os.listdir(out)) if os.path.isdir(out) else []
        path = os.path.join(out, name)
        kept = open(path, "rb").read() if os.path.exists(path) else b""
        again = run(*extra, "-o", out, os.path.join(work, prefix + "A"))
        check(first.returncode == 0 and again.returncode == 0 and open(path, "rb").read() == kept,
              f"{what}: the same recording again replaces its own output with the same bytes ({again.stderr.strip()[:120]})")
        for words, flags in (("another recording's", []), ("with --skip-existing, another recording's", ["--skip-existing"])):
            if extra and flags:
                continue  # --skip-existing does not go with --join
            other = run(*extra, *flags, "-o", out, os.path.join(work, prefix + "B"))
            check(other.returncode == 1 and "already there, made from another recording" in other.stdout + other.stderr
                  and open(path, "rb").read() == kept and sorted(os.listdir(out)) == made,
                  f"{what}: {words} output of that name is left as it is, and said: exit {other.returncode}, "
                  f"{(other.stdout + other.stderr).strip()[-160:]}")
        replaced = run(*extra, "--overwrite", "-o", out, os.path.join(work, prefix + "B"))
        check(replaced.returncode == 0 and pictures_and_size(path) == "320,50",
              f"{what}: --overwrite replaces it with the other recording's ({pictures_and_size(path)})")

    # Where no output folder can part them (a.ktr and a.KTR beside each other), nothing is converted.
    twins = os.path.join(work, "twins")
    clip(os.path.join(twins, "a.ktr"), 1, "160x120")
    os.link(os.path.join(twins, "a.ktr"), os.path.join(twins, "a.KTR"))
    refused = run(twins)
    check(refused.returncode == 2 and "would both be written to" in refused.stderr and files(twins) == ["a.KTR", "a.ktr"],
          f"outputs no folder parts are refused before converting (exit {refused.returncode}: {refused.stderr.strip()})")

    # A transport stream whose sound is declared as private data and whose bytes are no sound we know:
    # left out, and said so (the probe does not say "none" and stop there).
    muxed = os.path.join(work, "muxed.ts")
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi",
                    "-i", "sine=sample_rate=48000", "-t", "2", "-pix_fmt", "yuv420p", *X264, "-c:a", "mp2", "-f", "mpegts",
                    muxed], check=True)
    hidden = os.path.join(work, "hidden", "private.ktr")
    os.makedirs(os.path.dirname(hidden))
    open(hidden, "wb").write(private_sound(open(muxed, "rb").read()))
    probed = run("--probe", hidden)
    check("sound: none (a stream that may be sound was left out" in probed.stdout,
          f"sound the converter cannot identify is said to be left out: {probed.stdout.strip()}")
    done = run("--json", os.path.join(work, "hidden.json"), hidden)
    entry = json.load(open(os.path.join(work, "hidden.json")))["recordings"][0] if done.returncode == 0 else {}
    check("left out" in entry.get("sound_left_out", "") and "left out" in done.stdout,
          f"...in the conversion's line and its report: {done.stdout.strip()}")

    # A stretch cut out of a transport stream: the pictures it held are said to be missing, in the line and the report.
    clean = open(muxed, "rb").read()
    packets = len(clean) // 188
    cut = os.path.join(work, "damaged", "cut.ktr")
    os.makedirs(os.path.dirname(cut))
    open(cut, "wb").write(clean[:packets * 2 // 5 * 188] + clean[packets * 3 // 5 * 188:])
    done = run("--json", os.path.join(work, "damaged.json"), cut, muxed)
    entries = {os.path.basename(e["source"]): e for e in json.load(open(os.path.join(work, "damaged.json")))["recordings"]}
    lost = entries.get("cut.ktr", {}).get("missing", {})
    check(done.returncode == 0 and "pictures (" in done.stdout and "missing where its timestamps jump" in done.stdout and
          lost.get("pictures", 0) > 0 and lost.get("seconds", 0) > 0 and "missing" not in entries.get("muxed.ts", {"missing": 1}),
          f"damage: the pictures lost are said: {lost} {done.stdout.strip()[:200]}")

    # Every way of doing less than asked: its words, its exit code, and what is left.
    empty = os.path.join(work, "empty")
    os.makedirs(os.path.join(empty, "sub"))
    clip(os.path.join(empty, "sub", "deep.ktr"), 1, "160x120")
    plain = os.path.join(work, "plain")
    clip(os.path.join(plain, "one.ktr"), 1, "160x120")
    bare = os.path.join(work, "bare")
    os.makedirs(bare)
    blocker = os.path.join(work, "a-file")
    open(blocker, "w").write("a file where a folder was asked for")
    cases = [
        # (what, arguments, exit code, words, the outputs there afterwards)
        ("a report into a missing folder", ["--json", os.path.join(work, "no", "r.json"), plain], 1,
         "cannot write the report", []),
        ("a page into a missing folder", ["--timeline", os.path.join(work, "no", "t.html"), plain], 1,
         "cannot write the page", []),
        ("a folder of subfolders without -r", [empty], 1, "its subfolders are searched with -r", []),
        ("an empty folder", [bare], 1, "nothing to do: no recordings (*.ktr) in the sources", []),
        ("a missing source", [os.path.join(plain, "gone.ktr")], 1, "gone.ktr: no such file or folder", []),
        ("a missing source beside one that is there", [os.path.join(plain, "one.ktr"), os.path.join(plain, "gone.ktr")], 1,
         "gone.ktr: no such file or folder", ["one.avi"]),
        ("--hash without --json", ["--hash", plain], 2, "--hash goes with --json", []),
        ("--skip-existing with --join", ["--skip-existing", "--join", plain], 2, "--skip-existing does not go with --join", []),
        ("--clock-offset without what it moves", ["--clock-offset", "3600", plain], 2,
         "--clock-offset goes with --join, --time-track or --timeline", []),
        ("an output folder below a file", ["-o", os.path.join(blocker, "out"), plain, os.path.join(work, "A")], 1,
         f"the output folder {os.path.join(blocker, 'out')} cannot be written ({blocker} is not a folder)", []),
    ]
    for what, args, code, words, left in cases:
        for avi in [f for f in files(plain) if f.endswith(".avi")]:
            os.remove(os.path.join(plain, avi))
        result = run(*args)
        said = result.stdout + result.stderr
        check(result.returncode == code and words in said,
              f"{what}: exit {result.returncode} (wanted {code}), says {words!r}: {said.strip()[-300:]}")
        check([f for f in files(plain) if f.endswith(".avi")] == left, f"{what}: outputs left {files(plain)}")
    # The folder that refuses is said once, and the run stops there.
    refused = run("-j", "1", "-o", os.path.join(blocker, "out"), plain, os.path.join(work, "A"), os.path.join(work, "B"))
    check(refused.stderr.count("cannot be written") == 2 and "2 recordings not started" in refused.stderr,
          f"one line for the folder, one for the stop: {refused.stderr.strip()}")


finish()
