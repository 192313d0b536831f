#!/usr/bin/env bash
# Benchmark (not a test): what a gigabyte of zeros after the last frame (a
# recorder's file made at full size) costs a conversion, beside what reading
# it costs. A recording in a known framing (dhav, 30 s of 1280x720) is
# converted through the nine entry points with and without 1 GB of zeros
# after it, and both files are read to /dev/null; alternating runs, each
# from a sync to the sync that puts its output on disk, medians printed.
#   zero-tail-bench.sh [RUNS]    (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=${BENCH_DIR:-$root/build/bench}/zero-tail
mkdir -p "$work"
sources=($(find "$root/transcoda" -name '*.cpp' -not -path '*/win32/*' | sort))
g++ -std=c++17 -O2 -fPIC -shared -I"$root" "${sources[@]}" -lFLAC -lpthread -o "$work/Transcoda.so"
g++ -std=c++17 -O2 -I"$root" "$root/tests/bench/HostileBench.cpp" -ldl -lpthread -o "$work/hostile_bench"
g++ -std=c++17 -O2 -I"$root" "$root/tests/transcoda/support/MakeKnownFraming.cpp" -o "$work/make_known_framing"
if [ ! -s "$work/tailed.ktr" ]; then
  ffmpeg -y -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -t 30 -pix_fmt yuv420p -c:v libx264 -threads 1 \
    -b:v 2M -g 25 -bf 0 -bsf:v h264_metadata=aud=insert -f h264 "$work/clip.h264"
  "$work/make_known_framing" dhav "$work/clip.h264" "$work/plain.ktr"
  cp "$work/plain.ktr" "$work/tailed.ktr"
  head -c $((1 << 30)) /dev/zero >> "$work/tailed.ktr"
fi
seconds() { local start end; sync; start=$(date +%s.%N); "$@" > /dev/null; sync; end=$(date +%s.%N); echo "$end - $start" | bc; }
convert() { rm -f "$work/out.avi"; "$work/hostile_bench" convert "$work/Transcoda.so" "$1" "$work/out.avi" | grep -q "started 0 percent 100"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
: > "$work/times"
for run in $(seq "$runs"); do
  for job in read-plain read-tailed convert-plain convert-tailed; do
    case $job in
      read-plain) t=$(seconds cat "$work/plain.ktr") ;;
      read-tailed) t=$(seconds cat "$work/tailed.ktr") ;;
      convert-plain) t=$(seconds convert "$work/plain.ktr") ;;
      convert-tailed) t=$(seconds convert "$work/tailed.ktr") ;;
    esac
    echo "$job $t" >> "$work/times"
  done
done
for job in read-plain read-tailed convert-plain convert-tailed; do
  printf "%-16s %8.3f s (median of %s)\n" "$job" "$(grep "^$job " "$work/times" | cut -d' ' -f2 | median)" "$runs"
done
read_tail=$(echo "$(grep '^read-tailed ' "$work/times" | cut -d' ' -f2 | median) - $(grep '^read-plain ' "$work/times" | cut -d' ' -f2 | median)" | bc)
convert_tail=$(echo "$(grep '^convert-tailed ' "$work/times" | cut -d' ' -f2 | median) - $(grep '^convert-plain ' "$work/times" | cut -d' ' -f2 | median)" | bc)
echo "the 1 GB tail: reading it adds $read_tail s, converting it adds $convert_tail s"
