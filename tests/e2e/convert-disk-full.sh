#!/usr/bin/env bash
# Reelport.exe with our Transcoda.dll converts three recordings into a folder
# on a small disk (a 3 MB tmpfs mapped as the Wine drive S:). The second
# recording does not fit: its row ends "转换出错" and nothing of it remains;
# the first output stays whole and the small third one converts. Then a
# source file is removed while it converts, and the batch still ends.
set -u
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
mkdir -p "$work/src" "$work/disk"
mount -t tmpfs -o size=3m tmpfs "$work/disk" || { echo "FAIL: cannot mount a tmpfs (needs root)"; exit 1; }
trap 'umount "$work/disk"; rm -rf "$work"; rm -f "$WINEPREFIX/dosdevices/s:"' EXIT
ln -sfn "$work/disk" "$WINEPREFIX/dosdevices/s:"
make() {  # name frames [filter]: noise makes large pictures
  ffmpeg -y -v error -f lavfi -i "testsrc2=size=640x360:rate=25${3:-}" -frames:v "$2" "${X264[@]}" -preset ultrafast \
    -qp 10 -f h264 "$work/src/$1"
}
make a.ktr 25         # about 250 KB
make b.ktr 15 ,noise=alls=30:allf=t  # about 4 MB: more than the disk holds
make c.ktr 25
ls -l "$work/src"

rows() { grep '^row ' "$work/rows.txt" | cut -d' ' -f3-4 | tr '\n' ' '; }
timeout 400 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" 3 'S:\' | tee "$work/rows.txt"
failed=${PIPESTATUS[0]}
[ "$(rows)" = "complete 100% error -1% complete 100% " ] || { echo "FAIL: rows are '$(rows)'"; failed=1; }
ls -l "$work/disk"
[ ! -e "$work/disk/b.avi" ] && [ ! -e "$work/disk/b.avi.converting" ] || { echo "FAIL: b's file remains"; failed=1; }
for name in a c; do
  frames=$(frames_of "$work/disk/$name.avi")
  errors=$(decode_errors "$work/disk/$name.avi")
  [ "$frames" = 25 ] && [ -z "$errors" ] || { echo "FAIL: $name.avi: $frames frames $errors"; failed=1; }
done

# A source removed while it converts: the batch goes on and ends, and what
# the row reports holds (a complete, readable file, or an error and nothing).
rm -f "$work"/disk/*.avi "$work"/src/*
make a.ktr 25
for i in 1 2 3 4 5 6 7 8; do cat "$work/src/a.ktr"; done > "$work/src/big.ktr"
for i in $(seq 40); do cat "$work/src/a.ktr"; done > "$work/src/gone.ktr"   # about 10 MB
mkdir -p "$work/out"
( for _ in $(seq 600); do [ -e "$work/out/gone.avi.converting" ] && { rm -f "$work/src/gone.ktr"; echo "removed gone.ktr while it converted"; break; }; sleep 0.05; done ) &
remover=$!
timeout 400 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" 3 | tee "$work/rows.txt"
[ "${PIPESTATUS[0]}" = 0 ] || failed=1
wait $remover
ls -l "$work/out"
[ -z "$(ls "$work/out" | grep converting)" ] || { echo "FAIL: temporary files left"; failed=1; }
for avi in "$work"/out/*.avi; do
  errors=$(decode_errors "$avi")
  [ -z "$errors" ] || { echo "FAIL: $avi: $errors"; failed=1; }
done
[ "$(complete_rows "$work/rows.txt")" -ge 2 ] || { echo "FAIL: the other rows did not complete"; failed=1; }
exit $failed
