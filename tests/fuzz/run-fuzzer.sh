#!/usr/bin/env bash
# Builds a fuzzer with clang's libFuzzer and runs it for a bounded time on
# seeds made by ffmpeg. Fails on a crash or a sanitizer report; prints the
# rate it reached.
#   run-fuzzer.sh SECONDS [stream|container]
#   stream:    the elementary-stream stages (both codecs, slices, delimiters)
#   container: program and transport streams with sound, through the whole conversion
set -euo pipefail
seconds=${1:-60}
target=${2:-stream}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/fuzz/$target
mkdir -p "$out/corpus"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined,float-cast-overflow,float-divide-by-zero
  -fno-sanitize-recover=undefined,float-cast-overflow,float-divide-by-zero -I"$root")
seed() { ffmpeg -y -v error -f lavfi -i testsrc2=size=64x48:rate=25 "$@"; }
if [ "$target" = stream ]; then
  clang++ "${flags[@]}" \
    "$root"/transcoda/video/*.cpp "$root/transcoda/writers/avi/AviWriter.cpp" \
    "$root"/transcoda/io/*.cpp "$root/transcoda/io/posix/Files.cpp" "$root/tests/fuzz/StreamFuzzer.cpp" -lpthread -o "$out/fuzzer"
  seed -frames:v 4 -pix_fmt yuv420p -c:v libx264 -threads 1 -x264-params aud=1:slices=2 -f h264 "$out/corpus/seed.h264"
  seed -frames:v 4 -pix_fmt yuv420p -c:v libx265 -x265-params pools=1:frame-threads=1:log-level=none:aud=1:slices=2 -f hevc "$out/corpus/seed.hevc"
else
  # The framing learners' searches are built without comparison tracing
  # (their edges are still counted): their comparisons are of lengths and
  # budgets in loops of many thousand turns, which tracing made the most of
  # each input's time.
  learners=$(find "$root/transcoda/containers/framings" -name '*Learner.cpp')
  for learner in $learners; do
    clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=}" -fsanitize-coverage=inline-8bit-counters,indirect-calls,pc-table \
      -c "$learner" -o "$out/$(basename "$learner" .cpp).o"
  done
  clang++ "${flags[@]}" $(find "$root/transcoda" -name '*.cpp' -not -path '*/api/*' -not -path '*/win32/*' -not -name '*Learner.cpp') \
    "$out"/*Learner.o "$root/tests/fuzz/ContainerFuzzer.cpp" -lFLAC -lpthread -o "$out/fuzzer"
  sound=(-f lavfi -i sine=sample_rate=48000 -t 0.3)
  # The first byte picks the container: 0 program stream, 1 transport stream (188), 5 (192-byte packets);
  # the second the blocks it is read in (2^(B mod 17) + B/17*37 bytes), a size of its own for each seed.
  for muxer in "vob mp2 0 00" "mpegts aac 1 0c" "mpegts mp2 5 07" "mpeg libmp3lame 0 10"; do
    set -- $muxer
    seed "${sound[@]}" -pix_fmt yuv420p -c:v libx264 -threads 1 -c:a "$2" -f "$1" "$out/seed.tmp"
    { printf "\\x0$3\\x$4"; cat "$out/seed.tmp"; } > "$out/corpus/seed-$1-$2-$3"
  done
  # 2: the probe decides (scoring every candidate): a bare stream, and sound declared as private data.
  seed -frames:v 4 -pix_fmt yuv420p -c:v libx264 -threads 1 -f h264 "$out/seed.tmp"
  { printf "\x02\x09"; cat "$out/seed.tmp"; } > "$out/corpus/seed-bare-2"
  seed "${sound[@]}" -pix_fmt yuv420p -c:v libx264 -threads 1 -c:a libmp3lame -f mpegts -mpegts_m2ts_mode 1 "$out/seed.tmp"
  { printf "\x02\x0e"; cat "$out/seed.tmp"; } > "$out/corpus/seed-m2ts-private-2"
  seed "${sound[@]}" -pix_fmt yuv420p -c:v libx264 -threads 1 -c:a ac3 -f vob "$out/seed.tmp"
  { printf "\x02\x03"; cat "$out/seed.tmp"; } > "$out/corpus/seed-vob-ac3-2"
  # 2, a recorder's own framing: pictures and blocks of A-law in frames with
  # a magic and a 32-bit length, and without a magic, a 16-bit big-endian
  # length of the whole frame and a trailer.
  seed -frames:v 8 -pix_fmt yuv420p -c:v libx264 -threads 1 -x264-params aud=1 -f h264 "$out/seed.h264"
  ffmpeg -y -v error -f lavfi -i sine=sample_rate=8000 -t 0.32 -f alaw "$out/seed.alaw"
  python3 - "$out" <<'PY'
import re, struct, sys
out = sys.argv[1]
video, sound = open(f"{out}/seed.h264", "rb").read(), open(f"{out}/seed.alaw", "rb").read()
cuts = [m.start() for m in re.finditer(b"\x00\x00\x00\x01\x09", video)] + [len(video)]
frames = []
for i, (a, b) in enumerate(zip(cuts, cuts[1:])):
    frames += [(1, video[a:b], 40 * i), (2, sound[320 * i:320 * i + 320], 40 * i)]
with open(f"{out}/corpus/seed-framed-magic-2", "wb") as f:
    f.write(b"\x02\x00")
    for n, (kind, payload, ms) in enumerate(frames):
        f.write(b"KTRF" + struct.pack("<IBBHI", len(payload), kind, 0, n, 1000 + ms) + payload)
with open(f"{out}/corpus/seed-framed-trailer-2", "wb") as f:
    f.write(b"\x02\x2a")
    for n, (kind, payload, ms) in enumerate(frames):
        size = 10 + len(payload) + 4
        f.write(struct.pack(">HBBHI", size, kind, 0, n, 90 * ms) + payload + struct.pack(">I", size))
# The kind between the magic and the length (key pictures 3, others 1,
# sound 2), behind a file header; the frames five times over, and one
# picture's length past the first 64 frames reads 0x7FFFFFF0.
with open(f"{out}/corpus/seed-framed-kind-first-2", "wb") as f:
    f.write(b"\x02\x0b" + b"REC FILE v1\x00".ljust(64, b"\x20"))
    for n, (kind, payload, ms) in enumerate(frames * 5):
        kind = 3 if kind == 1 and n % len(frames) == 0 else kind
        length = 0x7FFFFFF0 if n == 70 else len(payload)
        f.write(b"KTRF" + struct.pack("<B3xII", kind, length, 1000 + 320 * (n // len(frames)) + ms) + payload)
# A header that ends with its length (16 bits, then 32): a sync word, the
# kind, the wall clock's seconds and the milliseconds within them.
with open(f"{out}/corpus/seed-framed-wallclock-2", "wb") as f:
    f.write(b"\x02\x05")
    for kind, payload, ms in frames:
        f.write(b"\x55\xaa" + struct.pack("<BIHHI", kind, 1700000000 + ms // 1000, ms % 1000, len(payload) & 0xFFFF, len(payload)) + payload)
# Pictures carry a 6-byte extension a header byte announces; the length
# counts the whole frame; the trailer repeats the magic and the length.
with open(f"{out}/corpus/seed-framed-extension-2", "wb") as f:
    f.write(b"\x02\x21")
    for kind, payload, ms in frames:
        extension = struct.pack("<HHH", 64, 48, 25) if kind == 1 else b""
        size = 14 + len(extension) + len(payload) + 8
        f.write(b"KTRF" + struct.pack("<BBII", kind, len(extension), size, 1000 + ms) + extension + payload + b"KTRF" + struct.pack("<I", size))
PY
  # 2, the framings widely sold recorders write, one seed a known row (two cameras in the first).
  g++ -std=c++17 -O1 -I"$root" "$root/tests/transcoda/support/MakeKnownFraming.cpp" -o "$out/make_known_framing"
  for row in "dhav 0c" "start-code-kinds 01" "hxvs 10"; do
    set -- $row
    row=$1
    cameras=1
    [ "$row" = dhav ] && cameras=2
    "$out/make_known_framing" "$row" "$out/seed.h264" "$out/seed.tmp" --cameras "$cameras"
    { printf "\x02\\x$2"; cat "$out/seed.tmp"; } > "$out/corpus/seed-known-$row-2"
  done
  rm -f "$out/seed.tmp" "$out/seed.h264" "$out/seed.alaw" "$out/make_known_framing"
fi
cd "$out"
# Inputs the target once failed on (tests/fuzz/regressions/TARGET-*) run first, each on its own.
for finding in "$root"/tests/fuzz/regressions/"$target"-*; do
  [ -e "$finding" ] || continue
  ./fuzzer -runs=1 "$finding" >/dev/null 2>"$out/regression.log" || { cat "$out/regression.log"; echo "failed again: $finding"; exit 1; }
done
./fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 corpus 2>&1 | tail -n 12
