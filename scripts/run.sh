#!/usr/bin/env bash
# Builds everything and starts Reelport (the 32-bit program users get) with
# our conversion library beside it. Without a display it runs under a private
# Xvfb on a free display number, waits for the main window itself, saves a
# screenshot of it and says where; if the window does not appear it says so,
# with what Wine said, and fails.
# REELPORT_RUN_ONCE=1: end the tool once the screenshot is saved (for tests).
# REELPORT_WINEPREFIX=DIR: the Wine prefix to use (default build/wineprefix-app).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
eval "$(bash "$root/scripts/build.sh" | tail -n 2)"

app=$root/build/app
mkdir -p "$app"
cp "$E2E_WINDOWS_BUILD/Reelport.exe" "$app/"
cp "$E2E_WINDOWS_BUILD/Transcoda.dll" "$app/"  # our conversion library
bash "$root/scripts/make-samples.sh" "$app/samples"

export WINEPREFIX=${REELPORT_WINEPREFIX:-$root/build/wineprefix-app} WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
wine_dir=$(dirname "$E2E_WINE")
log=$root/build/reelport-wine.log
: >"$log"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX (once; about a minute under emulation)"
  "$wine_dir/wine64" wineboot -i >>"$log" 2>&1 || true
fi
# A new prefix's wineserver is still shutting down for a while after
# wineboot returns; a program started then dies with it. Wait until it is gone.
"$wine_dir/wineserver" -w 2>>"$log" || true
cd "$app"
echo "Reelport: $app/Reelport.exe (the sample recordings are in $app/samples, Z:${app//\//\\}\\samples)"
if [ -n "${DISPLAY:-}" ] && [ -z "${REELPORT_RUN_ONCE:-}" ]; then
  exec "$E2E_WINE" Reelport.exe
fi

xvfb=
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number to fd 9.
  display_file=$(mktemp)
  Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$display_file")
  rm -f "$display_file"
fi
end_tool() { "$wine_dir/wineserver" -k 2>/dev/null || true; }
trap 'end_tool; [ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true' EXIT
trap 'exit 143' INT TERM
"$E2E_WINE" Reelport.exe >>"$log" 2>&1 &
tool=$!
# The window is ours when the tool's own title shows on our display. The
# process started above is only Wine's loader: its end says little, so the
# wait is for the window, and gives up early only once no Reelport.exe runs.
window=
gone=0
for _ in $(seq 240); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -o '^ *0x[0-9a-f]* "Reelport[^"]*"' | head -n 1 || true)
  [ -n "$window" ] && break
  if pgrep -f 'Reelport\.exe' >/dev/null; then gone=0; else gone=$((gone + 1)); fi
  [ $gone -ge 20 ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "The Reelport window did not appear on $DISPLAY: nothing to show. What Wine said is in $log" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
id=$(echo "$window" | grep -o '0x[0-9a-f]*')
geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}')
sleep 1  # let it finish painting
import -window root "$root/build/reelport.png"
echo "Reelport's window ($geometry on $DISPLAY); screenshot saved to $root/build/reelport.png"
if [ -n "${REELPORT_RUN_ONCE:-}" ]; then
  exit 0  # the trap ends the tool and the private display
fi
echo "Press Ctrl+C to end it."
wait $tool || true
while pgrep -f 'Reelport\.exe' >/dev/null; do sleep 1; done
