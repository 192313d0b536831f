#!/usr/bin/env bash
# Benchmark (not a test): the speed of a conversion against copying the same
# bytes. For each stream, our conversion into AVI, MP4 and Matroska, ffmpeg's
# remux into the same three (-c copy) and a buffered copy (dd, 1 MiB blocks),
# alternating, each from a sync to the sync that puts its output on disk;
# prints the medians with MB/s, user and kernel time, the most memory any
# run took, write calls per GB (one more run of each under strace) and the
# ratios against the copy and ffmpeg. Then 1,000 recordings of 1.4 MB through the entry points against
# copying them, with a file's own cost above its copy.
#   convert-bench.sh [RUNS]      (default 5)
# Streams: H.264 1080p at ~20 Mbit/s (~1 GB), H.265 1080p at ~10 Mbit/s
# (~1 GB), H.264 640x360 at ~300 kbit/s (135,000 pictures, ~200 MB) and a
# program stream with sound (H.264 720p and MPEG audio, ~1 GB). BENCH_INPUTS
# picks some of them (names as printed; "many" for the small recordings).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
work=${BENCH_DIR:-$root/build/bench}
mkdir -p "$work"
# The library's stages (not its entry points) as the native build has them.
sources=($(find "$root/transcoda" -name '*.cpp' -not -path '*/api/*' -not -path '*/win32/*' | sort))
g++ -std=c++17 -O2 -DNDEBUG -I"$root" "${sources[@]}" "$root/tests/bench/ConvertBench.cpp" -lFLAC -lpthread -o "$work/convert_bench"
g++ -std=c++17 -O2 -DNDEBUG -I"$root" "${sources[@]}" "$root"/transcoda/api/{Exports,Conversion}.cpp \
  "$root/tests/bench/ManyFilesBench.cpp" -lFLAC -lpthread -o "$work/many_files_bench"
bash "$root/tests/bench/make-streams.sh" "$work" > /dev/null

for input in ${BENCH_INPUTS:-h264-1080p.h264 hevc-1080p.hevc small-360p.h264 program-stream.vob many}; do
  if [ "$input" = many ]; then
    python3 "$root/tests/bench/speed_bench.py" many "$work" "$work/many_files_bench" "$runs" "$work/small-360p.h264"
  else
    python3 "$root/tests/bench/speed_bench.py" stream "$work" "$work/convert_bench" "$runs" "$work/$input"
  fi
done
