#!/usr/bin/env python3
"""ktr2avi --hash: every SHA-256 in the report is sha256sum's of the file (the
recordings and their outputs in all three formats, and a joined output), the
report names the tool, its version and the command; pictures_sha256 is what
scripts/pictures-digest.py recomputes with ffmpeg and Python alone from each
output and from the recordings ffmpeg reads; a changed byte in one slice
changes it; a joined output's digest covers exactly its pictures.
  hash_test.py KTR2AVI MAKE_RECORDER_SEGMENT"""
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
from formats_test import ffmpeg, run  # noqa: E402
from presented import report_disagrees  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
SEGMENT = os.path.abspath(sys.argv[2])
DIGEST = str(pathlib.Path(__file__).resolve().parents[2] / "scripts" / "pictures-digest.py")


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def digest(path, *args):
    result = run("python3", DIGEST, str(path), *args)
    return result.stdout.strip() if result.returncode == 0 else "failed: " + result.stderr.strip()


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        source = work / "src"
        source.mkdir()
        # Recordings ffmpeg writes (H.264 with B pictures in a transport stream,
        # H.265 in a program stream) and one in a recorder's framing.
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000",
               "-t", "4", "-pix_fmt", "yuv420p", *X264, "-bf", "2", "-g", "25", "-c:a", "aac",
               "-f", "mpegts", str(source / "ts-h264.ktr"))
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "4", "-pix_fmt", "yuv420p",
               *x265(), "-g", "25", "-f", "vob", str(source / "ps-h265.ktr"))
        raw = work / "raw.h264"
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "4", "-pix_fmt", "yuv420p",
               *X264, "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", str(raw))
        start = calendar.timegm((2023, 11, 14, 22, 10, 0))
        for i in range(2):
            made = run(SEGMENT, str(raw), "25", f"{start + 5 * i}.000", str(source / f"ch01_2023111422100{5 * i}.ktr"))
            assert made.returncode == 0, made.stderr
        for form in ("avi", "mp4", "mkv"):
            out = work / form
            report_path = work / f"{form}.json"
            result = run(KTR2AVI, "--hash", "-f", form, "-o", str(out), "--json", str(report_path), str(source))
            check(result.returncode == 0, f"{form}: converts with --hash ({result.stderr.strip()[:160]})")
            report = json.loads(report_path.read_text())
            tool = report.get("tool", {})
            check(tool.get("name") == "ktr2avi" and tool.get("version") and "--hash" in tool.get("arguments", []),
                  f"{form}: the report names the tool, its version and the command: {tool}")
            for entry in report["recordings"]:
                name = pathlib.Path(entry["source"]).name
                check(entry.get("sha256") == sha256(entry["source"]), f"{form} {name}: the recording's SHA-256 is sha256sum's")
                check(entry.get("output_sha256") == sha256(entry["output"]), f"{form} {name}: the output's SHA-256 is sha256sum's")
                from_output = digest(entry["output"])
                # ffmpeg does not read a recorder's framing: its pictures are those of the stream it was made of.
                framed = name.startswith("ch01_")
                from_recording = digest(raw) if framed else digest(entry["source"], "--from-first-key")
                if not framed:
                    before = run("python3", DIGEST, "--from-first-key", entry["source"])
                    check(before.stdout.strip() == from_recording, f"{form} {name}: the option before the file reads the same")
                check(entry.get("pictures_sha256") == from_output == from_recording,
                      f"{form} {name}: pictures_sha256 recomputed from the output and from the recording "
                      f"({entry.get('pictures_sha256', '')[:12]} {from_output[:12]} {from_recording[:12]})")
        # A changed byte in one slice changes the digest (an AVI's first picture, well inside its slice data).
        avi = work / "avi" / "ts-h264.avi"
        data = bytearray(avi.read_bytes())
        first = data.find(b"00dc")
        idr = data.find(b"\x00\x00\x01\x65", first)
        data[idr + 200] ^= 0x01
        changed = work / "changed.avi"
        changed.write_bytes(bytes(data))
        check(digest(changed) not in ("", digest(avi)) and not digest(changed).startswith("failed"),
              "a changed byte in one slice changes the digest")
        # A joined output's digest covers exactly its pictures, and each recording's share is its own.
        report_path = work / "join.json"
        joined = [str(p) for p in sorted(source.glob("ch01_*"))]
        result = run(KTR2AVI, "--join", "--hash", "-f", "mp4", "-o", str(work / "joined"), "--json", str(report_path), *joined)
        outputs = json.loads(report_path.read_text())["outputs"] if report_path.exists() else []
        ok = len(outputs) == 1
        if ok:
            entry = outputs[0]
            check(entry.get("output_sha256") == sha256(entry["output"]), "join: the output's SHA-256 is sha256sum's")
            check(not report_disagrees(entry), f"join: every report figure is ffprobe's {report_disagrees(entry)}")
            check(entry.get("pictures_sha256") == digest(entry["output"]), "join: pictures_sha256 covers the output's pictures")
            shares = [r.get("pictures_sha256") for r in entry["recordings"]]
            check(shares == [digest(raw)] * 2 and entry.get("pictures_sha256") != shares[0],
                  "join: each recording's share is its own pictures (none dropped here), the output's both")
            check(all(r.get("sha256") == sha256(r["source"]) for r in entry["recordings"]), "join: each recording's SHA-256")
        check(ok, f"join: one output ({result.stderr.strip()[:160]})")
        # --verify after a copy: every hash again; a changed output or a missing one is said, and exit 1.
        for name in ("mkv.json", "join.json"):
            untouched = run(KTR2AVI, "--verify", str(work / name))
            lines = untouched.stdout.splitlines()
            check(untouched.returncode == 0 and lines and all(l.startswith("matches") for l in lines[:-1]) and
                  " 0 differ, 0 missing" in lines[-1], f"--verify {name}, untouched: {lines[-1:] or untouched.stderr}")
        # A join's pictures digests are taken again, joining its recordings into nothing as the report says.
        join_verified = run(KTR2AVI, "--verify", str(work / "join.json")).stdout
        check(join_verified.count("(pictures_sha256)") == 2 and "(pictures_sha256, its recordings joined again)" in
              join_verified and "DIFFERS" not in join_verified,
              f"--verify join.json takes the output's pictures digest and each recording's share again: "
              f"{[l for l in join_verified.splitlines() if 'pictures' in l][:3]}")
        # Relative paths lead from where the command ran, wherever --verify runs; after a copy elsewhere,
        # --copied-to reads them below the folder the copy went to.
        subprocess.run([KTR2AVI, "--hash", "-f", "mp4", "-o", "rel-out", "--json", "rel.json", "src"], cwd=work,
                       capture_output=True)
        elsewhere = subprocess.run([KTR2AVI, "--verify", str(work / "rel.json")], cwd="/", capture_output=True, text=True)
        check(elsewhere.returncode == 0 and " 0 differ, 0 missing" in elsewhere.stdout,
              f"--verify of a report with relative paths, from another folder: {elsewhere.stdout.splitlines()[-1:]}")
        for name, folders in (("rel.json", ("src", "rel-out")), ("join.json", ("src", "joined"))):
            copy = work / f"copy-of-{name}"
            for folder in folders:
                shutil.copytree(work / folder, copy / folder)
            copied = run(KTR2AVI, "--verify", str(work / name), "--copied-to", str(copy))
            check(copied.returncode == 0 and " 0 differ, 0 missing" in copied.stdout and str(copy) in copied.stdout,
                  f"--verify {name} --copied-to the copy reads the copy: {copied.stdout.splitlines()[-1:]}")
            changed = next((copy / folders[1]).iterdir())
            changed.write_bytes(changed.read_bytes()[:-1])
            copied = run(KTR2AVI, "--verify", str(work / name), "--copied-to", str(copy))
            check(copied.returncode == 1 and f"DIFFERS  {changed}" in copied.stdout,
                  f"--verify {name} --copied-to names the changed copy: {copied.stdout[-300:]}")
        mkv = work / "mkv" / "ps-h265.mkv"
        data = bytearray(mkv.read_bytes())
        data[len(data) // 2] ^= 0x01
        mkv.write_bytes(bytes(data))
        (work / "mkv" / "ts-h264.mkv").unlink()
        touched = run(KTR2AVI, "--verify", str(work / "mkv.json"))
        check(touched.returncode == 1 and f"DIFFERS  {mkv} (output_sha256)" in touched.stdout and
              f"missing  {work / 'mkv' / 'ts-h264.mkv'} (output_sha256)" in touched.stdout and
              touched.stdout.count("DIFFERS") == 1, f"--verify names the changed and the missing output: {touched.stdout[-400:]}")
        check(all(f"matches  {p} (pictures_sha256)" in touched.stdout for p in sorted(source.glob("*.ktr"))),
              "--verify takes every recording's pictures digest again, and it matches")
        unhashed = run(KTR2AVI, "--verify", str(work / "nothing.json"))
        check(unhashed.returncode == 2 and "cannot read the report" in unhashed.stderr, "--verify of no report exits 2")
        # Without --hash the report carries none.
        report_path = work / "plain.json"
        run(KTR2AVI, "-o", str(work / "plain"), "--json", str(report_path), str(source))
        entries = json.loads(report_path.read_text())["recordings"]
        check(not any("sha256" in e or "pictures_sha256" in e for e in entries), "without --hash, no hashes")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
