#!/usr/bin/env bash
# Reelport.exe with our Transcoda.dll converts a listed folder holding one
# recording of each container: program streams (MPEG-2 and MPEG-1), a
# transport stream, one of 192-byte packets behind a recorder's header, and a
# program stream with G.711 sound; check_recording.py then reads each output.
set -u
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
mkdir -p "$work/src" "$work/out" "$work/raw"
picture=(-f lavfi -i testsrc2=size=320x240:rate=25)
sound=(-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3)
ffmpeg -y -v error "${picture[@]}" "${sound[@]}" -pix_fmt yuv420p "${X264[@]}" -g 25 -c:a mp2 -f vob "$work/src/ps.ktr"
ffmpeg -y -v error "${picture[@]}" "${sound[@]}" -pix_fmt yuv420p "${X264[@]}" -g 25 -c:a libmp3lame -f mpeg "$work/src/mpeg1.ktr"
ffmpeg -y -v error "${picture[@]}" "${sound[@]}" -pix_fmt yuv420p "${X265[@]}:open-gop=0" -c:a aac -f mpegts "$work/src/ts.ktr"
# 192-byte packets (a 4-byte prefix before each) behind a recorder's header.
ffmpeg -y -v error "${picture[@]}" "${sound[@]}" -pix_fmt yuv420p "${X264[@]}" -g 25 -c:a mp2 -f mpegts "$work/raw/m2ts.ts"
python3 - "$work/raw/m2ts.ts" "$work/src/m2ts.ktr" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    out.write(b"KTR recorder header \x47\x00\x00\x01\xba" + bytes(range(256)) * 3)
    for at in range(0, len(data) - 187, 188):
        out.write((at * 3).to_bytes(4, "big") + data[at:at + 188])
PY
ffmpeg -y -v error "${picture[@]}" -t 3 -pix_fmt yuv420p "${X265[@]}:open-gop=0:bframes=0:aud=1" -f hevc "$work/raw/g711.hevc"
ffmpeg -y -v error -f lavfi -i sine=frequency=300:sample_rate=8000 -t 3 -f mulaw "$work/raw/g711.ulaw"
"$E2E_NATIVE/make_g711_recording" "$work/raw/g711.hevc" hevc "$work/raw/g711.ulaw" mulaw "$work/src/g711.ktr" 300 || exit 1

timeout 400 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" 5 | tee "$work/rows.txt"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1
[ "$(complete_rows "$work/rows.txt")" = 5 ] || { echo "FAIL: not every row complete"; exit 1; }

failed=0
check() { python3 "$(dirname "$0")/check_recording.py" "$work/src/$1.ktr" "$work/out/$1.avi" "${@:2}" || failed=1; }
check ps h264 mp2 48000 1
check mpeg1 h264 mp3 48000 1
check ts hevc aac 48000 1
check m2ts h264 mp2 48000 1
check g711 hevc pcm_mulaw 8000 1 mulaw "$work/raw/g711.ulaw"
[ -z "$(ls "$work/out" | grep converting)" ] || { echo "FAIL temporary files left"; failed=1; }
exit $failed
