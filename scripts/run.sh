#!/usr/bin/env bash
# Builds everything and starts Reelport (the 32-bit program users get) with
# our conversion library beside it. Without a display it runs under a private
# Xvfb on a free display number, waits for the main window itself, saves a
# screenshot of it and says where; if the window does not appear it says so
# and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
eval "$(bash "$root/scripts/build.sh" | tail -n 2)"

app=$root/build/app
mkdir -p "$app"
cp "$E2E_WINDOWS_BUILD/Reelport.exe" "$app/"
cp "$E2E_WINDOWS_BUILD/Transcoda.dll" "$app/"  # our conversion library
bash "$root/scripts/make-samples.sh" "$app/samples"

export WINEPREFIX=$root/build/wineprefix-app WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$(dirname "$E2E_WINE")/wine64" wineboot -i >/dev/null 2>&1
cd "$app"
echo "Reelport: $app/Reelport.exe (the sample recordings are in $app/samples, Z:${app//\//\\}\\samples)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$E2E_WINE" Reelport.exe
fi

# Xvfb picks a free display itself and writes its number to fd 9.
display_file=$(mktemp)
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$display_file"' EXIT
trap 'exit 143' INT TERM
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$display_file")
"$E2E_WINE" Reelport.exe &
tool=$!
# The window is ours when the tool's own title shows on our display.
window=
for _ in $(seq 120); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -o '^ *0x[0-9a-f]* "Reelport[^"]*"' | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 $tool 2>/dev/null || break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "The Reelport window did not appear on $DISPLAY: nothing to show." >&2
  kill $tool 2>/dev/null || true
  exit 1
fi
sleep 1
import -window root "$root/build/reelport.png"
echo "No display: Reelport runs under Xvfb on $DISPLAY; screenshot of its window saved to $root/build/reelport.png"
echo "Press Ctrl+C to end it."
wait $tool
