#!/usr/bin/env bash
# What --hash costs, and what --probe reads. Each job is timed from a sync to
# the sync that puts its output on disk, and printed:
#  - ktr2avi -j 1 -f mp4 with and without --hash on the benchmark's streams of
#    about 1 GB (build/bench, made by make-streams.sh);
#  - --probe of an archive of recordings of about 100 MB (a recorder's
#    framing, 1280x720, made here once): the start and end of each recording,
#    against --probe --hash, which reads every recording whole, and against
#    cat; the page cache is emptied before each of these where the system
#    lets us (as root), so that what is read comes from the disk.
#   hash-probe-bench.sh [RECORDINGS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ktr2avi=$root/build/release/ktr2avi
bench=$root/build/bench
count=${1:-20}
archive=$root/build/probe-bench/archive
out=$root/build/hash-bench
[ -f "$bench/program-stream.vob" ] || bash "$root/tests/bench/make-streams.sh"
if [ "$(ls "$archive" 2>/dev/null | wc -l)" != "$count" ]; then
  rm -rf "$archive"
  mkdir -p "$archive"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" -t 300 -pix_fmt yuv420p -c:v libx264 -preset veryfast \
    -g 50 -bf 0 -bsf:v h264_metadata=aud=insert -f h264 "$root/build/probe-bench/long.h264"
  "$root/build/native/make_recorder_segment" "$root/build/probe-bench/long.h264" 25 1699999800.000 "$archive/cam_000.ktr"
  for i in $(seq 1 $((count - 1))); do cp "$archive/cam_000.ktr" "$archive/cam_$(printf %03d "$i").ktr"; done
fi
uncached() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
timed() {
  local name=$1
  shift
  rm -rf "$out"
  mkdir -p "$out"
  sync
  local begin end
  begin=$(date +%s.%N)
  "$@" > /dev/null
  sync
  end=$(date +%s.%N)
  printf '%-44s %7.2f s\n' "$name" "$(echo "$end - $begin" | bc)"
}
for stream in program-stream.vob input.h264; do
  size=$(( $(stat -c %s "$bench/$stream") / 1048576 ))
  timed "$stream ($size MB), no hash" "$ktr2avi" -j 1 -f mp4 -o "$out" "$bench/$stream"
  timed "$stream ($size MB), --hash" "$ktr2avi" -j 1 -f mp4 --hash --json "$out/report.json" -o "$out" "$bench/$stream"
done
size=$(du -sm "$archive" | cut -f1)
uncached
timed "--probe of $count recordings ($size MB)" "$ktr2avi" --probe "$archive"
uncached
timed "--probe --hash (each read whole)" "$ktr2avi" --probe --hash --json "$out/probe.json" "$archive"
uncached
timed "cat of the same files" sh -c "cat '$archive'/* > /dev/null"
