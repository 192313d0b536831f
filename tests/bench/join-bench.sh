#!/usr/bin/env bash
# ktr2avi --join against converting the same recordings one at a time: 100
# segments of one channel (a recorder's framing with its wall clock, 1280x720
# at 25 fps with A-law sound, a second apart), each job timed from a sync to
# the sync that puts its output on disk, on one job (-j 1) and on every core,
# and the peak memory of each. Prints one line per job.
#   join-bench.sh [SEGMENTS] [SECONDS_EACH]
set -euo pipefail
# (build/release/ktr2avi and build/native/make_recorder_segment: scripts/build.sh and the test build make them)
root=$(cd "$(dirname "$0")/../.." && pwd)
segments=${1:-100}
seconds=${2:-20}
native=$root/build/native   # make_recorder_segment
release=$root/build/release  # ktr2avi without sanitizers
work=$root/build/join-bench
mkdir -p "$work"
if [ ! -f "$work/archive/ch03_$(printf %04d $((segments - 1))).ktr" ] || [ "$(ls "$work/archive" | wc -l)" != "$segments" ]; then
  rm -rf "$work/archive"
  mkdir -p "$work/archive"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" -t "$seconds" -pix_fmt yuv420p -c:v libx264 \
    -preset veryfast -g 50 -bf 0 -bsf:v h264_metadata=aud=insert -f h264 "$work/segment.h264"
  start=1699999800
  for i in $(seq 0 $((segments - 1))); do
    "$native/make_recorder_segment" "$work/segment.h264" 25 "$((start + i * (seconds + 1))).000" \
      "$work/archive/ch03_$(printf %04d "$i").ktr"
  done
fi
echo "$segments segments of $seconds s, $(du -sm "$work/archive" | cut -f1) MB"
run() {
  local name=$1
  shift
  rm -rf "$work/out"
  sync
  local begin end
  begin=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" > /dev/null
  sync
  end=$(date +%s.%N)
  printf '%-34s %7.2f s  %6d MB peak  %6d MB written\n' "$name" "$(echo "$end - $begin" | bc)" \
    "$(( $(cat "$work/rss") / 1024 ))" "$(du -sm "$work/out" | cut -f1)"
}
for format in mp4 avi; do
  run "one at a time, -j 1, $format" "$release/ktr2avi" -j 1 -f "$format" -o "$work/out" "$work/archive"
  run "--join, -j 1, $format" "$release/ktr2avi" --join -j 1 -f "$format" -o "$work/out" "$work/archive"
  run "one at a time, every core, $format" "$release/ktr2avi" -f "$format" -o "$work/out" "$work/archive"
  run "--join, every core, $format" "$release/ktr2avi" --join -f "$format" -o "$work/out" "$work/archive"
done
run "one segment alone, avi" "$release/ktr2avi" -f avi -o "$work/out" "$work/archive/ch03_0000.ktr"
