#!/usr/bin/env bash
# Reelport.exe with our Transcoda.dll converts a listed folder of real
# recordings (H.264 and H.265 made by ffmpeg, one behind a recorder's header,
# one with a GBK name); ffprobe must then read every frame of every output.
set -u
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
mkdir -p "$work/src" "$work/out"
make() {  # encoder (X264[@] or X265[@]) format size rate frames name
  ffmpeg -y -v error -f lavfi -i "testsrc2=size=$3:rate=$4" -frames:v "$5" -pix_fmt yuv420p \
    "${!1}" -f "$2" "$work/src/$6"
}
make X264[@] h264 320x240 25 50 cam01.ktr
make X265[@] hevc 352x288 30000/1001 40 CAM02.KTR
printf 'KTR recorder header\377\376' > "$work/src/header.ktr"
make X264[@] h264 640x360 25 30 body.tmp && cat "$work/src/body.tmp" >> "$work/src/header.ktr" && rm "$work/src/body.tmp"
make X264[@] h264 176x144 25 10 "$(printf '\xe9\x80\x9a\xe9\x81\x93.ktr')"  # 通道.ktr, GBK in Windows
timeout 400 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" 4 | tee "$work/rows.txt"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1
[ "$(complete_rows "$work/rows.txt")" = 4 ] || { echo "FAIL: not every row complete"; exit 1; }

failed=0
check() {  # output expected-fields
  local got
  got=$(ffprobe -v quiet -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$work/out/$1")
  errors=$(decode_errors "$work/out/$1")
  if [ "$got" != "$2" ] || [ -n "$errors" ]; then
    echo "FAIL $1: '$got' (expected '$2') $errors"
    failed=1
  else
    echo "ok $1: $got"
  fi
  # The players people use read it whole too.
  python3 "$(dirname "$0")/../players/players.py" "$work/out/$1" "${2##*,}" $(has_sound "$work/out/$1") || failed=1
}
check cam01.avi h264,320,240,50
check CAM02.avi hevc,352,288,40
check header.avi h264,640,360,30
check "$(printf '\xe9\x80\x9a\xe9\x81\x93.avi')" h264,176,144,10
ls "$work/out"
[ -z "$(ls "$work/out" | grep converting)" ] || { echo "FAIL temporary files left"; failed=1; }
exit $failed
