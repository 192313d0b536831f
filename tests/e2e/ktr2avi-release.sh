#!/usr/bin/env bash
# ktr2avi.exe from the release zip, under Wine, converts a folder of the
# sample recordings (one with a GBK name) with a JSON report: the exit code
# is 0, the report (UTF-8) lists every recording as converted under its own
# name, and ffprobe reads every picture of every AVI; then the same folder
# into MP4 and Matroska (--format), every picture of every file read again.
#   ktr2avi-release.sh ZIP
set -u
zip=$1
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
mkdir -p "$work/tools" "$work/out"
unzip -q "$zip" -d "$work/tools" || exit 1
bash "$(dirname "$0")/../../scripts/make-samples.sh" "$work/src" || exit 1
timeout 600 "$E2E_WINE" "$work/tools/Reelport/ktr2avi.exe" -j 2 -o 'R:\out' --json 'R:\report.json' 'R:\src' \
  > "$work/said.txt" 2>&1
status=$?
cat "$work/said.txt"
failed=0
[ "$status" = 0 ] || { echo "FAIL: exit code $status"; failed=1; }
python3 - "$work" <<'PY' || failed=1
import json, os, sys
work = sys.argv[1]
report = json.load(open(os.path.join(work, "report.json"), encoding="utf-8"))
names = sorted(os.path.basename(r["source"].replace("\\", "/")) for r in report["recordings"])
wanted = sorted(os.listdir(os.path.join(work, "src")))
ok = names == wanted and all(r["outcome"] == "converted" for r in report["recordings"])
print(("ok" if ok else "FAIL") + " the report lists every recording, converted: %s" % names)
sys.exit(0 if ok else 1)
PY
every_picture_of "$work/src" "$work/out" || failed=1
for format in mp4 mkv; do
  timeout 600 "$E2E_WINE" "$work/tools/Reelport/ktr2avi.exe" -j 2 --format $format -o "R:\\$format" 'R:\src' \
    > "$work/said-$format.txt" 2>&1 || { cat "$work/said-$format.txt"; echo "FAIL: --format $format"; failed=1; }
  every_picture_of "$work/src" "$work/$format" $format || failed=1
done
# --join under Windows: the samples (no time in their names: the recorder's
# clock, else their modification times) as the folder's channel, one MP4 per
# codec; every output named in the report is there, ffmpeg decodes it, and
# its SHA-256 (--hash: by CNG) is the file's.
timeout 600 "$E2E_WINE" "$work/tools/Reelport/ktr2avi.exe" --join --hash -f mp4 -o 'R:\joined' --json 'R:\joined.json' 'R:\src' \
  > "$work/said-join.txt" 2>&1
status=$?
cat "$work/said-join.txt"
python3 - "$work" "$status" <<'PY' || failed=1
import hashlib, json, os, subprocess, sys
work, status = sys.argv[1], int(sys.argv[2])
report = json.load(open(os.path.join(work, "joined.json"), encoding="utf-8"))
outputs = [os.path.join(work, "joined", os.path.basename(o["output"].replace("\\", "/"))) for o in report["outputs"]]
decoded = [subprocess.run(["ffmpeg", "-v", "error", "-i", o, "-f", "null", "-"], capture_output=True, text=True).stderr == ""
           for o in outputs if os.path.exists(o)]
hashed = [o.get("output_sha256") == hashlib.sha256(open(path, "rb").read()).hexdigest()
          for o, path in zip(report["outputs"], outputs) if os.path.exists(path)]
ok = status == 0 and outputs and len(decoded) == len(outputs) and all(decoded) and all(hashed) and \
    sorted(os.listdir(os.path.join(work, "joined"))) == sorted(os.path.basename(o) for o in outputs)
print(("ok" if ok else "FAIL") + " --join writes %d outputs, each decoded: %s" % (len(outputs), [os.path.basename(o) for o in outputs]))
sys.exit(0 if ok else 1)
PY
exit $failed
