#!/usr/bin/env bash
# The same recording converted into each container, side by side in one run:
# AVI, MP4 and Matroska, alternating (each in every place of the order in
# turn: a run just after another's large file was removed is slower), each from a sync to the sync that puts
# its output on disk; prints the medians, the speed, the peak memory and each
# format's time against the AVI's.
# The PCM stream shows what coding its sound as FLAC costs MP4 (Matroska
# keeps the PCM as it is). With --instructions, also counts each format's
# instructions on the first 40 MB of the H.264 stream (valgrind's callgrind).
#   formats-bench.sh [RUNS] [--instructions]   (recordings: the benchmark streams)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=$root/build/formats-bench
mkdir -p "$work"
sources=($(find "$root/transcoda" -name '*.cpp' -not -path '*/api/*' -not -path '*/win32/*' | sort))
g++ -std=c++17 -O2 -I"$root" "${sources[@]}" "$root/tests/bench/ConvertBench.cpp" -lFLAC -lpthread -o "$work/convert_bench"
bash "$root/tests/bench/make-streams.sh" "$root/build/bench" >/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for input in "$root"/build/bench/{input.h264,program-stream.vob,program-stream-pcm.vob}; do
  # A copy of the recording, read once so that every format starts from the page cache.
  cp "$input" "$work/recording"
  cat "$work/recording" > /dev/null
  for format in avi mp4 mkv; do : > "$work/t.$format"; : > "$work/m.$format"; : > "$work/c.$format"; : > "$work/u.$format"; done
  orders=("avi mp4 mkv" "mp4 mkv avi" "mkv avi mp4")  # each format in each place in turn
  for run in $(seq "$runs"); do
    for format in ${orders[$(( run % 3 ))]}; do
      rm -f "$work/out.$format"; sync
      t0=$(now)
      "$work/convert_bench" "$work/recording" "$work/out.$format" "$format" > "$work/said"
      sync; t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >> "$work/t.$format"
      awk '/peak_rss_mb/ { print $2 }' "$work/said" >> "$work/m.$format"
      awk '/^seconds/ { print $2 }' "$work/said" >> "$work/c.$format"
      awk '/^cpu_seconds/ { print $2 }' "$work/said" >> "$work/u.$format"
      rm -f "$work/out.$format"
    done
  done
  avi=$(median < "$work/t.avi")
  avi_own=$(median < "$work/c.avi")
  avi_cpu=$(median < "$work/u.avi")
  for format in avi mp4 mkv; do
    awk -v n="$(basename "$input")" -v f="$format" -v mb="$(stat -c %s "$work/recording")" -v t="$(median < "$work/t.$format")" \
      -v c="$(median < "$work/c.$format")" -v m="$(median < "$work/m.$format")" -v avi="$avi" -v own="$avi_own" \
      -v u="$(median < "$work/u.$format")" -v cpu="$avi_cpu" -v r="$runs" 'BEGIN {
      printf "%-20s %-4s sync to sync %5.2f s (%4.0f MB/s, against AVI %.3f); converting %5.2f s (%.3f); processor %5.2f s (%.3f); peak %5.1f MB  (medians of %d)\n",
        n, f, t, mb / 1048576 / t, t / avi, c, c / own, u, u / cpu, m, r }'
  done
  rm -f "$work/recording"
done
if [ "${2:-}" = --instructions ]; then
  head -c 40000000 "$root/build/bench/input.h264" > "$work/first-40mb.h264"
  for format in avi mp4 mkv; do
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$format" "$work/convert_bench" \
      "$work/first-40mb.h264" "$work/out.$format" "$format" > /dev/null 2> "$work/callgrind.log"
    echo "first-40mb.h264      $format instructions $(grep -o 'refs: *[0-9,]*' "$work/callgrind.log" | tr -d ', ' | cut -d: -f2)"
    rm -f "$work/out.$format"
  done
fi
