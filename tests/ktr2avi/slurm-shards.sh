#!/usr/bin/env bash
# ktr2avi under a real scheduler: a one-machine Slurm cluster (started here,
# stopped at the end) runs an array job of 4 shards over a folder of the
# sample recordings, each task `ktr2avi --shard $SLURM_ARRAY_TASK_ID/4`;
# then every AVI must appear once and decode whole, and the merged report
# must count every recording. Where the Slurm daemons cannot start on this
# machine, it says why and runs the same shards through GNU parallel.
#   slurm-shards.sh KTR2AVI
set -euo pipefail
ktr2avi=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/slurm-shards.XXXXXX)
state=$work/slurm
trap 'bash "$root/tests/ktr2avi/slurm-cluster.sh" stop "$state" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"

# Twelve recordings: the samples, each under three names (one with spaces).
bash "$root/scripts/make-samples.sh" "$work/samples" >/dev/null
mkdir -p "$work/src/cam 1" "$work/src/cam2" "$work/reports"
for sample in "$work"/samples/*.ktr; do
  name=$(basename "$sample")
  cp "$sample" "$work/src/$name"
  cp "$sample" "$work/src/cam 1/$name"
  cp "$sample" "$work/src/cam2/copy $name"
done
count=$(find "$work/src" -name '*.ktr' | wc -l)

cat > "$work/shard.sh" <<JOB
#!/usr/bin/env bash
exec "$ktr2avi" -r -j 1 --shard "\$1/4" -o "$work/out" --json "$work/reports/shard-\$1.json" "$work/src"
JOB
chmod +x "$work/shard.sh"

if bash "$root/tests/ktr2avi/slurm-cluster.sh" start "$state"; then
  runner=slurm
  (cd "$work" && sbatch --array=0-3 --wait --output="$work/task-%a.out" --wrap "$work/shard.sh \$SLURM_ARRAY_TASK_ID")
else
  echo "SLURM COULD NOT START here (see above); the same shards run through GNU parallel" >&2
  runner=parallel
  parallel -j 2 "$work/shard.sh" {} ::: 0 1 2 3
fi

"$ktr2avi" --merge-reports "$work/merged.json" "$work"/reports/shard-*.json
python3 - "$work" "$count" "$runner" <<'PY'
import json, os, subprocess, sys
work, count, runner = sys.argv[1], int(sys.argv[2]), sys.argv[3]
failures = []
def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
merged = json.load(open(f"{work}/merged.json"))
check(sorted(merged["shards"]) == ["0/4", "1/4", "2/4", "3/4"], f"{runner}: four shards reported")
check(merged["totals"]["converted"] == count and merged["totals"]["recordings"] == count and not merged["failures"],
      f"{runner}: the merged report counts all {count} recordings: {merged['totals']}")
sources = [e["source"] for e in merged["recordings"]]
check(len(sources) == len(set(sources)), "no recording was converted twice")
avis = [os.path.join(d, f) for d, _, fs in os.walk(f"{work}/out") for f in fs]
check(len(avis) == count and all(a.endswith(".avi") for a in avis), f"{len(avis)} AVI files, one a recording")
for avi in avis:
    errors = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-f", "null", "-"], capture_output=True, text=True).stderr
    frames = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", avi], capture_output=True, text=True).stdout.strip()
    check(errors == "" and frames.isdigit() and int(frames) > 0, f"{os.path.relpath(avi, work)} decodes whole ({frames} pictures)")
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
PY
