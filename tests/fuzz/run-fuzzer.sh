#!/usr/bin/env bash
# Builds the stream fuzzer with clang's libFuzzer and runs it for a bounded
# time on seeds made by ffmpeg (both codecs, with slices and delimiters).
# Fails on a crash or a sanitizer report; prints the rate it reached.
#   run-fuzzer.sh SECONDS
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  "$root"/transcoda/{AnnexB,AccessUnits,AviWriter,BufferPool,FilesCommon,ParameterSets,SliceHeaders}.cpp \
  "$root/transcoda/posix/Files.cpp" "$root/tests/fuzz/StreamFuzzer.cpp" -lpthread -o "$out/stream_fuzzer"
ffmpeg -y -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 4 -pix_fmt yuv420p -c:v libx264 \
  -x264-params aud=1:slices=2 -f h264 "$out/corpus/seed.h264"
ffmpeg -y -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 4 -pix_fmt yuv420p -c:v libx265 \
  -x265-params log-level=none:aud=1:slices=2 -f hevc "$out/corpus/seed.hevc"
cd "$out"
./stream_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 corpus 2>&1 | tail -n 12
