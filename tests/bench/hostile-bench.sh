#!/usr/bin/env bash
# Benchmark (not a test): hostile and damaged recordings of a few hundred MB
# each (tests/transcoda/support/HostileShapes.h), each converted through the
# nine entry points by the library built with -O2 in a process of its own.
# One line per shape: outcome, seconds, MB/s, peak memory of the process,
# the AVI's size against the recording's, and anything left behind.
#   hostile-bench.sh [MEGABYTES] [SHAPE...]    (default 300 MB, every shape)
# With BENCH_WIN32=FOLDER (the 32-bit build, after the set-up) each shape is
# also converted by that build's Transcoda.dll under Wine, in
# library_check.exe, which prints the most the address space grew by.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
megabytes=${1:-300}
shift || true
work=${BENCH_DIR:-$root/build/bench}/hostile
mkdir -p "$work"
sources=($(find "$root/transcoda" -name '*.cpp' -not -path '*/win32/*' | sort))
g++ -std=c++17 -O2 -fPIC -shared -I"$root" "${sources[@]}" -lFLAC -lpthread -o "$work/Transcoda.so"
g++ -std=c++17 -O2 -I"$root" "$root/tests/bench/HostileBench.cpp" -ldl -lpthread -o "$work/hostile_bench"
[ -s "$work/seed.h264" ] || ffmpeg -y -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 \
  -pix_fmt yuv420p -c:v libx264 -g 10 -bf 0 -x264-params aud=1:slices=2 -f h264 "$work/seed.h264"
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=($("$work/hostile_bench" shapes))

if [ -n "${BENCH_WIN32:-}" ]; then
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
  [ -f "$WINEPREFIX/system.reg" ] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w || true
fi
printf "%-28s %-12s %8s %9s %9s %9s %9s %s\n" shape outcome seconds MB/s "peak MB" "in MB" "out MB" "left behind"
for shape in "${shapes[@]}"; do
  input=$work/$shape.ktr output=$work/$shape.avi
  "$work/hostile_bench" make "$work/seed.h264" "$shape" "$megabytes" "$input"
  rm -f "$output" "$output.converting"
  cat "$input" > /dev/null
  sync
  said=$(/usr/bin/time -f "peak %M" "$work/hostile_bench" convert "$work/Transcoda.so" "$input" "$output" 2>&1)
  started=$(echo "$said" | awk '/started/ { print $2 }')
  percent=$(echo "$said" | awk '/started/ { print $4 }')
  seconds=$(echo "$said" | awk '/started/ { print $6 }')
  peak=$(echo "$said" | awk '/^peak/ { printf "%.1f", $2 / 1024 }')
  case "$started/$percent" in
    0/100) outcome=converted ;;
    0/-1) outcome=failed ;;
    *) outcome="refused($started)" ;;
  esac
  in_mb=$(awk -v s="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", s / 1048576 }')
  out_mb=$(awk -v s="$(stat -c %s "$output" 2>/dev/null || echo 0)" 'BEGIN { printf "%.1f", s / 1048576 }')
  left=$([ -e "$output.converting" ] && echo "$output.converting" || echo nothing)
  awk -v n="$shape" -v o="$outcome" -v s="$seconds" -v i="$in_mb" -v p="$peak" -v out="$out_mb" -v l="$left" 'BEGIN {
    printf "%-28s %-12s %8.2f %9.0f %9s %9s %9s %s\n", n, o, s, (s > 0 ? i / s : 0), p, i, out, l }'
  if [ -n "${BENCH_WIN32:-}" ]; then
    rm -f "$output"
    ln -sfn "$work" "$WINEPREFIX/dosdevices/h:"
    said=$(/usr/lib/wine/wine "$BENCH_WIN32/library_check.exe" peak "Z:$(echo "$BENCH_WIN32/Transcoda.dll" | tr / '\\')" \
      "H:\\$shape.ktr" "H:\\$shape.avi" 2>/dev/null | grep started || true)
    left=$([ -e "$output.converting" ] && echo "$output.converting" || echo nothing)
    echo "  32-bit: $said; out $(awk -v s="$(stat -c %s "$output" 2>/dev/null || echo 0)" 'BEGIN { printf "%.1f", s / 1048576 }') MB; left behind: $left"
  fi
  rm -f "$input" "$output"
done
