#!/usr/bin/env bash
# Opens the main window with a short listing and saves a screenshot of the screen.
#   screenshot.sh OUTPUT.png
set -u
source "$(dirname "$0")/wine-drive.sh"
"$E2E_WINE" "$E2E_BUILD/driver.exe" hold_open "$build_windows" "R:\\shot-taken" &
driver=$!
for _ in $(seq 1 300); do [ -f "$work/window-ready" ] && break; sleep 0.2; done
import -window root "$1"
touch "$work/shot-taken"
wait "$driver"
status=$?
echo "screenshot of the main window: $1"
exit $status
