#!/usr/bin/env bash
# Benchmark (not a test): converts an H.264 stream of about 1.2 GB (past the
# 1 GiB OpenDML boundary) with our converter and, in the same run, times
# ffmpeg's remux to AVI and a plain copy of the same file. Prints MB/s, the
# two ratios and our peak memory, and checks the output with ffprobe.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
mkdir -p "$work"
g++ -std=c++17 -O2 -I"$root" "$root"/transcoda/{AnnexB,AccessUnits,AviWriter,Conversion,FilesCommon,ParameterSets,SliceHeaders,TemporaryFiles}.cpp \
  "$root/transcoda/posix/Files.cpp" "$root/tests/bench/ConvertBench.cpp" -lpthread -o "$work/convert_bench"

input=$work/input.h264
if [ ! -s "$input" ]; then
  ffmpeg -y -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 250 -pix_fmt yuv420p \
    -c:v libx264 -preset ultrafast -qp 0 -g 25 -f h264 "$work/part.h264"
  : > "$input"
  while [ "$(stat -c %s "$input")" -lt 1200000000 ]; do cat "$work/part.h264" >> "$input"; done
  rm "$work/part.h264"
fi
size=$(stat -c %s "$input")
mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 }')
cat "$input" > /dev/null  # the same warm cache for all three

now() { date +%s.%N; }
t0=$(now); "$work/convert_bench" "$input" "$work/ours.avi" > "$work/ours.txt"; t1=$(now)
ffmpeg -y -v error -i "$input" -c copy "$work/ffmpeg.avi"; t2=$(now)
cp "$input" "$work/copy.h264"; t3=$(now)

ours=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
remux=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
copy=$(awk -v a="$t2" -v b="$t3" 'BEGIN { print b - a }')
echo "input: $mb MB"
awk -v mb="$mb" -v o="$ours" -v f="$remux" -v c="$copy" 'BEGIN {
  printf "ours:         %6.2f s  %7.1f MB/s\n", o, mb / o
  printf "ffmpeg remux: %6.2f s  %7.1f MB/s\n", f, mb / f
  printf "plain copy:   %6.2f s  %7.1f MB/s\n", c, mb / c
  printf "ours / ffmpeg remux: %.2f (below 1 is faster)\n", o / f
  printf "ours / plain copy:   %.2f (target at most 1.5)\n", o / c }'
echo "peak memory (ours): $(awk '/peak_rss_mb/ { print $2 }' "$work/ours.txt") MB"
echo "output: $(stat -c %s "$work/ours.avi") bytes, AVIX RIFFs: $(grep -a -o 'AVIX' "$work/ours.avi" | wc -l)"
echo "ffprobe packets (ours, input): $(ffprobe -v quiet -count_packets -select_streams v:0 -show_entries stream=nb_read_packets,width,height,codec_name -of csv=p=0 "$work/ours.avi"), $(ffprobe -v quiet -f h264 -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$input")"
rm -f "$work/ffmpeg.avi" "$work/copy.h264"
