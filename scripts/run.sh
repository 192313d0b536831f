#!/usr/bin/env bash
# Builds everything and starts Reelport with the conversion library beside it.
# Without a display it runs under Xvfb, saves a screenshot and says where.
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
[ -f "$WINEPREFIX/system.reg" ] || "$E2E_WINE" wineboot -i >/dev/null 2>&1
cd "$app"
echo "Reelport: $app/Reelport.exe (the sample recordings are in $app/samples, Z:${app//\//\\}\\samples)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$E2E_WINE" Reelport.exe
fi
Xvfb :77 -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
"$E2E_WINE" Reelport.exe &
for _ in $(seq 1 120); do
  xwininfo -root -tree 2>/dev/null | grep -q 'Reelport' && break
  sleep 0.5
done
sleep 1
import -window root "$root/build/reelport.png"
echo "No display: Reelport runs under Xvfb on :77; screenshot saved to $root/build/reelport.png"
echo "Press Ctrl+C to end it."
wait
kill "$xvfb" 2>/dev/null || true
