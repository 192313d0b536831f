#!/usr/bin/env bash
# A worker that runs out of memory fails its own conversion only. The 32-bit
# Reelport.exe runs with the fault-injection build of our library (the
# worker of a recording named "...exhausts-memory..." asks for more memory
# than a 32-bit process has, after its first block) and converts three
# recordings: the first and third convert, the middle row ends "转换出错",
# the window answers throughout and stays open, and nothing is left behind.
set -u
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
mkdir -p "$work/src" "$work/tool" "$work/out"
cp "$E2E_BUILD/Reelport.exe" "$work/tool/"
cp "$E2E_BUILD/TranscodaFaultInjection.dll" "$work/tool/Transcoda.dll"
make() {  # name frames
  ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v "$2" "${X264[@]}" -preset ultrafast \
    -qp 10 -f h264 "$work/src/$1"
}
make a.ktr 25
make b-exhausts-memory.ktr 250
make c.ktr 25

rows() { grep '^row ' "$work/rows.txt" | cut -d' ' -f3-4 | tr '\n' ' '; }
timeout 400 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" 3 'R:\out' 'R:\tool' |
  tee "$work/rows.txt"
failed=${PIPESTATUS[0]}
[ "$(rows)" = "complete 100% error -1% complete 100% " ] || { echo "FAIL: rows are '$(rows)'"; failed=1; }
ls -l "$work/out"
[ -z "$(ls "$work/out" | grep -e converting -e exhausts)" ] || { echo "FAIL: the failed conversion left files"; failed=1; }
for name in a c; do
  frames=$(frames_of "$work/out/$name.avi")
  errors=$(decode_errors "$work/out/$name.avi")
  [ "$frames" = 25 ] && [ -z "$errors" ] || { echo "FAIL: $name.avi: $frames frames $errors"; failed=1; }
done
exit $failed
