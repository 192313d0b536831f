#!/usr/bin/env bash
# Benchmark (not a test). For each stream, side by side and alternating, the
# medians of several runs of: our conversion, ffmpeg's remux to AVI
# (-c copy), and a buffered copy of the same file (read and write through
# 1 MiB buffers, into the same folder). Prints MB/s of each, the two ratios,
# our peak memory, and checks our output with ffprobe. Then converts 1,000
# recordings of 1 MB through the entry points and copies the same files,
# and prints the overhead per file.
#   convert-bench.sh [RUNS]      (default 5)
# Streams: H.264 720p (~1.2 GB, past the OpenDML boundary), H.265 720p
# (~1 GB), small pictures (640x360 at ~300 kbit/s, ~1 GB), and a program
# stream with sound (H.264 720p and MPEG audio, ~1 GB). BENCH_INPUTS picks
# some of them (names as printed).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=${BENCH_DIR:-$root/build/bench}
mkdir -p "$work"
# The library's stages (not its entry points) as the native build has them.
sources=($(find "$root/transcoda" -name '*.cpp' -not -path '*/api/*' -not -path '*/win32/*' | sort))
g++ -std=c++17 -O2 -I"$root" "${sources[@]}" "$root/tests/bench/ConvertBench.cpp" -lFLAC -lpthread -o "$work/convert_bench"
g++ -std=c++17 -O2 -I"$root" "${sources[@]}" "$root"/transcoda/api/{Exports,Conversion}.cpp "$root/tests/bench/ManyFilesBench.cpp" \
  -lFLAC -lpthread -o "$work/many_files_bench"

bash "$root/tests/bench/make-streams.sh" "$work"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for input in ${BENCH_INPUTS:-input.h264 input.hevc small-pictures.h264 program-stream.vob}; do
  path=$work/$input
  cat "$path" > /dev/null  # a warm cache for all three
  : > "$work/t.ours"; : > "$work/t.ffmpeg"; : > "$work/t.copy"
  # time NAME COMMAND...: one run; its output is removed and written back to
  # the disk before the next run starts, so no run pays for another's writes.
  time_run() {
    local name=$1 t0 t1
    shift
    sync
    t0=$(now); "$@"; t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >> "$work/t.$name"
  }
  for _ in $(seq "$runs"); do
    rm -f "$work/ours.avi"
    time_run ours sh -c '"$0" "$1" "$2" > "$3"' "$work/convert_bench" "$path" "$work/ours.avi" "$work/ours.txt"
    time_run ffmpeg ffmpeg -y -v error -i "$path" -c copy "$work/ffmpeg.avi"
    time_run copy dd if="$path" of="$work/copy.bin" bs=1M status=none
    rm -f "$work/ffmpeg.avi" "$work/copy.bin"
  done
  mb=$(awk -v s="$(stat -c %s "$path")" 'BEGIN { printf "%.1f", s / 1048576 }')
  ours=$(median < "$work/t.ours"); remux=$(median < "$work/t.ffmpeg"); copy=$(median < "$work/t.copy")
  frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$work/ours.avi")
  echo "== $input: $mb MB, medians of $runs runs"
  awk -v mb="$mb" -v o="$ours" -v f="$remux" -v c="$copy" 'BEGIN {
    printf "ours:          %6.2f s  %7.1f MB/s\n", o, mb / o
    printf "ffmpeg remux:  %6.2f s  %7.1f MB/s\n", f, mb / f
    printf "buffered copy: %6.2f s  %7.1f MB/s\n", c, mb / c
    printf "ours / copy:   %.2f (target at most 1.3)\n", o / c
    printf "ffmpeg / ours: %.2f (target at least 3)\n", f / o }'
  echo "peak memory (ours): $(awk '/peak_rss_mb/ { print $2 }' "$work/ours.txt") MB; ffprobe reads $frames packets"
  rm -f "$work/ours.avi"
done

# 1,000 recordings of 1 MB, converted one after another through the entry points.
many=$work/many
if [ ! -d "$many/src" ]; then
  mkdir -p "$many/src"
  head -c 1048576 "$work/small-pictures.h264" > "$many/one.ktr"
  for i in $(seq 0 999); do cp "$many/one.ktr" "$many/src/$i.ktr"; done
fi
rm -rf "$many/out" "$many/copy"; mkdir -p "$many/out" "$many/copy"
cat "$many"/src/* > /dev/null
sync
t0=$(now); "$work/many_files_bench" "$many/src" "$many/out" 1000 > /dev/null; t1=$(now)
sync
t1b=$(now); "$work/many_files_bench" "$many/src" "$many/copy" 1000 copy > /dev/null; t2=$(now)
echo "== 1,000 recordings of 1 MB"
awk -v a="$t0" -v b="$t1" -v b2="$t1b" -v c="$t2" 'BEGIN {
  printf "ours: %.2f s, copying them: %.2f s, ratio %.2f (target at most 2)\n", b - a, c - b2, (b - a) / (c - b2)
  printf "overhead per file over a copy: %.2f ms\n", ((b - a) - (c - b2)) * 1000 / 1000 }'  # seconds to ms, over 1,000 files
