#!/usr/bin/env bash
# Converts the same recordings with the library of an earlier commit and with
# the working tree's, and compares the outputs of every format (AVI, MP4,
# Matroska) byte for byte: for changes
# that must not change any output (a move, a refactoring, a speed-up).
#   compare-commits.sh BASE_COMMIT [--bench [RUNS]]
# Recordings: the run command's samples, small program and transport streams
# with each kind of sound ffmpeg writes, and with --bench the benchmark's streams
# of 0.5 to 1.2 GB (made in build/bench if missing). Prints one line per
# recording and format and "N identical, N differ"; exits 1 when any differ. With
# --bench it then times both on each benchmark stream, alternating, each run
# from a sync to the sync that puts its output on disk, and prints medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=$1
work=$root/build/compare
mkdir -p "$work/inputs"

# convert_bench of a tree, in either layout of the library: every source but
# the entry points, the process-exit hook and the Windows files.
build() {
  local tree=$1 out=$2
  local sources=($(find "$tree/transcoda" -name '*.cpp' -not -path '*/api/*' -not -path '*/win32/*' \
    -not -name Exports.cpp -not -name ProcessExit.cpp | sort))
  g++ -std=c++17 -O2 -I"$tree" "${sources[@]}" "$tree/tests/bench/ConvertBench.cpp" -lFLAC -lpthread -o "$out"
}
rm -rf "$work/base"
git -C "$root" worktree add -q --detach "$work/base" "$base"
trap 'git -C "$root" worktree remove --force "$work/base"' EXIT
build "$work/base" "$work/convert_before" &
build "$root" "$work/convert_after"
wait

inputs=$work/inputs
bash "$root/scripts/make-samples.sh" "$inputs"
clip() { [ -s "$inputs/$1" ] || ffmpeg -y -v error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=sample_rate=48000 -frames:v 100 -t 4 -pix_fmt yuv420p -c:v libx264 -threads 1 -g 25 "${@:2}" "$inputs/$1"; }
clip ps-mp2.vob -c:a mp2 -f vob
clip ps-mp3.mpg -c:a libmp3lame -f mpeg
clip ps-lpcm.vob -c:a pcm_s16be -f vob
clip ts-aac.ts -c:a aac -f mpegts
clip ts-mp2-192.m2ts -c:a mp2 -f mpegts -mpegts_m2ts_mode 1
clip ts-bframes.ts -bf 2 -c:a aac -f mpegts
list=("$inputs"/*)
if [ "${2:-}" = --bench ]; then
  bash "$root/tests/bench/make-streams.sh" "$root/build/bench"
  list+=("$root"/build/bench/{input.h264,input.hevc,small-pictures.h264,program-stream.vob,program-stream-bframes.vob})
fi

same=0 differ=0
for input in "${list[@]}"; do
  for format in avi mp4 mkv; do
    "$work/convert_before" "$input" "$work/before.$format" "$format" > /dev/null || echo "(before: conversion failed)"
    "$work/convert_after" "$input" "$work/after.$format" "$format" > /dev/null || echo "(after: conversion failed)"
    if cmp -s "$work/before.$format" "$work/after.$format"; then
      same=$((same + 1)); echo "identical  $(stat -c %s "$work/after.$format") bytes  $(basename "$input") ($format)"
    else
      differ=$((differ + 1)); echo "DIFFERENT  $(basename "$input") ($format)"
    fi
    rm -f "$work/before.$format" "$work/after.$format"
  done
done
echo "$same identical, $differ differ"
[ "$differ" -eq 0 ] || exit 1
[ "${2:-}" = --bench ] || exit 0

runs=${3:-5}
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for input in "$root"/build/bench/{input.h264,input.hevc,small-pictures.h264,program-stream.vob,program-stream-bframes.vob}; do
  cat "$input" > /dev/null
  : > "$work/t.before"; : > "$work/t.after"
  for _ in $(seq "$runs"); do
    for which in before after; do
      rm -f "$work/$which.avi"; sync
      t0=$(now); "$work/convert_$which" "$input" "$work/$which.avi" > /dev/null; sync; t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >> "$work/t.$which"
      rm -f "$work/$which.avi"
    done
  done
  awk -v n="$(basename "$input")" -v mb="$(stat -c %s "$input")" -v b="$(median < "$work/t.before")" \
    -v a="$(median < "$work/t.after")" -v r="$runs" 'BEGIN {
    printf "%-22s before %6.2f s (%6.0f MB/s)  after %6.2f s (%6.0f MB/s)  after/before %.2f  (medians of %d)\n",
      n, b, mb / 1048576 / b, a, mb / 1048576 / a, a / b, r }'
done
