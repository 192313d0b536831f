#!/usr/bin/env bash
# The conversion library's own end-to-end checks, in the Windows build's
# library_check.exe (a 32-bit program where the build is the 32-bit one).
#   library-checks.sh conventions   our library and the double are stdcall; a
#                                   double built as cdecl is told apart
#   library-checks.sh batch N       N conversions one after another keep the
#                                   process's memory and handles flat
#   library-checks.sh past-4gb      a recording of more than 4 GiB converts into
#                                   an OpenDML AVI that ffprobe reads whole
set -u
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
check() { timeout "${CHECK_TIMEOUT:-900}" "$E2E_WINE" "$E2E_BUILD/library_check.exe" "$@"; }
library() { echo "$build_windows\\$1"; }

case "$1" in
conventions)
  status=0
  check conventions "$(library Transcoda.dll)" stdcall || status=1
  check conventions "$(library TranscodaDouble.dll)" stdcall || status=1
  # The wrongly built double must be seen as cdecl, and fail the stdcall check.
  check conventions "$(library TranscodaDouble_cdecl.dll)" cdecl || status=1
  if check conventions "$(library TranscodaDouble_cdecl.dll)" stdcall >/dev/null; then
    echo "FAIL: the cdecl double passed as stdcall"
    status=1
  fi
  exit $status ;;
batch)
  ffmpeg -y -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 "${X264[@]}" -f h264 "$work/small.ktr"
  check batch "$(library Transcoda.dll)" 'R:\small.ktr' 'R:\small.avi' "$2" || exit 1
  frames=$(packets_of "$work/small.avi")
  [ "$frames" = 5 ] || { echo "FAIL: the last output has $frames pictures"; exit 1; } ;;
past-4gb)
  trap 'remove_recording "$work/big.ktr"; rm -rf "$work"' EXIT
  pictures=$(recording_past_4gib "$work/big.ktr") || exit 1
  echo "input: $(stat -L -c %s "$work/big.ktr") bytes, $pictures pictures"
  check convert "$(library Transcoda.dll)" 'R:\big.ktr' 'R:\big.avi' || exit 1
  remove_recording "$work/big.ktr"
  size=$(stat -c %s "$work/big.avi")
  echo "output: $size bytes"
  [ "$size" -gt $((4 * 1024 * 1024 * 1024)) ] || { echo "FAIL: the output is not past 4 GiB"; exit 1; }
  packets=$(packets_of "$work/big.avi")
  echo "ffprobe reads $packets packets"
  [ "$packets" = "$pictures" ] || { echo "FAIL: expected $pictures packets"; exit 1; }
  # Seeking through the index to the last seconds, past 4 GiB, decodes cleanly.
  errors=$(ffmpeg -v error -ss $((pictures / 25 - 4)) -i "$work/big.avi" -f null - 2>&1)
  [ -z "$errors" ] || { echo "FAIL: decoding the end: $errors"; exit 1; }
  echo PASS ;;
*)
  echo "usage: $0 conventions|batch N|past-4gb"; exit 2 ;;
esac
