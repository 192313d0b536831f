#!/usr/bin/env bash
# Benchmark (not a test) of ktr2avi, built with -O2, side by side with
# copying the same bytes, alternating, medians of RUNS; each job starts after
# a sync and is timed up to the sync that puts its output on disk:
#   - 1,000 recordings of about 1 MB, -j at the number of cores, against
#     copying the folder (cp -r);
#   - one 1 GB 1080p recording, against a buffered copy (dd, 1 MiB blocks);
#   - one recording of small pictures (640x360, ~300 kbit/s, 1 GB: more than
#     600,000 pictures), against a buffered copy.
#   ktr2avi-bench.sh [RUNS]     (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=${BENCH_DIR:-$root/build/bench}
mkdir -p "$work"
cmake -S "$root" -B "$work/release-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/release-build" -j "$(nproc)" --target ktr2avi >/dev/null
ktr2avi=$work/release-build/ktr2avi
bash "$root/tests/bench/make-streams.sh" "$work"
if [ ! -s "$work/1080p.h264" ]; then
  ffmpeg -y -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 250 -pix_fmt yuv420p -c:v libx264 \
    -preset ultrafast -b:v 40M -g 25 -f h264 "$work/clip1080.h264"
  : > "$work/1080p.h264"
  while [ "$(stat -c %s "$work/1080p.h264")" -lt 1000000000 ]; do cat "$work/clip1080.h264" >> "$work/1080p.h264"; done
  rm "$work/clip1080.h264"
fi
many=$work/many-ktr2avi
if [ ! -d "$many/src" ]; then
  mkdir -p "$many/src"
  head -c 1048576 "$work/small-pictures.h264" > "$many/one.ktr"
  for i in $(seq 0 999); do cp "$many/one.ktr" "$many/src/$i.ktr"; done
fi
cores=$(nproc)

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# timed FILE COMMAND...: one run from a sync to the sync after it.
timed() {
  local file=$1 t0 t1
  shift
  sync
  t0=$(now); "$@" > /dev/null; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >> "$file"
}
compare() {  # NAME: medians of t.ours and t.copy
  local ours copy
  ours=$(median < "$work/t.ours"); copy=$(median < "$work/t.copy")
  awk -v n="$1" -v o="$ours" -v c="$copy" -v r="$runs" 'BEGIN {
    printf "%-34s ktr2avi %6.2f s   copy %6.2f s   ratio %.2f   (medians of %d)\n", n, o, c, o / c, r }'
}

: > "$work/t.ours"; : > "$work/t.copy"
cat "$many"/src/* > /dev/null
for _ in $(seq "$runs"); do
  rm -rf "$many/out" "$many/copy"; mkdir -p "$many/out"
  timed "$work/t.ours" "$ktr2avi" -j "$cores" -o "$many/out" "$many/src"
  timed "$work/t.copy" cp -r "$many/src" "$many/copy"
done
compare "1,000 recordings of 1 MB (-j $cores)"
rm -rf "$many/out" "$many/copy"

for input in 1080p.h264 small-pictures.h264; do
  : > "$work/t.ours"; : > "$work/t.copy"
  cat "$work/$input" > /dev/null
  for _ in $(seq "$runs"); do
    rm -f "$work/ktr2avi-out.avi" "$work/copy.bin"
    timed "$work/t.ours" "$ktr2avi" -o "$work/ktr2avi-out" "$work/$input"
    timed "$work/t.copy" dd if="$work/$input" of="$work/copy.bin" bs=1M status=none
    rm -rf "$work/ktr2avi-out" "$work/copy.bin"
  done
  compare "$input ($(awk -v s="$(stat -c %s "$work/$input")" 'BEGIN { printf "%.0f MB", s / 1048576 }'))"
done
