#!/usr/bin/env bash
# The release as a user gets it: the zip unpacked under a folder whose name
# has GBK characters and a space (R:\录像 工具\Reelport\), the tool started
# from there converts the sample recordings, and ffprobe reads every picture
# of every output.
#   convert-release.sh ZIP
set -u
zip=$1
source "$(dirname "$0")/wine-drive.sh"
source "$(dirname "$0")/oracle.sh"
tools="$work/录像 工具"
mkdir -p "$tools" "$work/out"
unzip -q "$zip" -d "$tools" || exit 1
bash "$(dirname "$0")/../../scripts/make-samples.sh" "$work/src" || exit 1
count=$(ls "$work/src" | wc -l)
timeout 600 "$E2E_WINE" "$E2E_BUILD/driver.exe" convert_real_recordings "$build_windows" "$count" 'R:\out' \
  'R:\录像 工具\Reelport' | tee "$work/rows.txt"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1
failed=0
[ "$(complete_rows "$work/rows.txt")" = "$count" ] || { echo "FAIL: not every row complete"; failed=1; }
every_picture_of "$work/src" "$work/out" || failed=1
exit $failed
