#!/usr/bin/env bash
# Benchmark (not a test): what running ktr2avi as a scheduler's workers
# costs on one machine. The same 1,000 recordings of about 1 MB converted by
# one ktr2avi with -j 2, and by 4 shards of -j 1 as a Slurm array job on a
# one-machine cluster (started here), alternating, medians of RUNS; each job
# starts after a sync and is timed up to the sync that puts its output on
# disk. On one machine the shards cannot be faster: the figure shows the
# scheduler's cost (job start-up, four processes instead of one).
#   shard-bench.sh [RUNS]     (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=${BENCH_DIR:-$root/build/bench}/shards
mkdir -p "$work"
cmake -S "$root" -B "$work/release-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/release-build" -j "$(nproc)" --target ktr2avi >/dev/null
ktr2avi=$work/release-build/ktr2avi
if [ ! -d "$work/src" ]; then
  mkdir -p "$work/src"
  ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -t 30 -pix_fmt yuv420p -c:v libx264 -b:v 300k \
    -g 25 -f h264 "$work/clip.h264"
  head -c 1048576 "$work/clip.h264" > "$work/one.ktr"
  for i in $(seq 0 999); do cp "$work/one.ktr" "$work/src/$i.ktr"; done
fi
state=$work/slurm
trap 'bash "$root/tests/ktr2avi/slurm-cluster.sh" stop "$state" || true' EXIT
bash "$root/tests/ktr2avi/slurm-cluster.sh" start "$state"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {  # FILE COMMAND...: one run from a sync to the sync after it
  local file=$1 t0 t1
  shift
  rm -rf "$work/out"
  sync
  t0=$(now); "$@" > /dev/null; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >> "$file"
}
one() { "$ktr2avi" -j 2 -o "$work/out" "$work/src"; }
shards() {
  (cd "$work" && sbatch --array=0-3 --wait --output=/dev/null \
    --wrap "$ktr2avi -j 1 --shard \$SLURM_ARRAY_TASK_ID/4 -o $work/out $work/src")
}
rm -f "$work/t.one" "$work/t.shards"
for _ in $(seq "$runs"); do
  timed "$work/t.one" one
  timed "$work/t.shards" shards
done
[ "$(find "$work/out" -name '*.avi' | wc -l)" = 1000 ] || { echo "the shards did not convert all 1,000" >&2; exit 1; }
o=$(median < "$work/t.one"); s=$(median < "$work/t.shards")
awk -v o="$o" -v s="$s" -v r="$runs" 'BEGIN {
  printf "1,000 recordings of 1 MB   1 x -j 2: %6.2f s   4 shards of -j 1 under Slurm: %6.2f s   ratio %.2f   (medians of %d)\n",
    o, s, s / o, r }'
