#!/usr/bin/env bash
# The README's run command on a fresh clone with no display, from no Wine
# prefix: it must build, show the tool's window (checked on the screenshot it
# saves) and end by itself (REELPORT_RUN_ONCE). The clone carries the working
# tree's uncommitted changes, so it tests what is here. It keeps its own
# prefix and display, so it runs beside the other Wine tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/reelport-run-command.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"
git -C "$root" diff HEAD --binary | git -C "$work/clone" apply --allow-empty

rm -rf "$work/clone/build/wineprefix-app"
start=$(date +%s)
if ! env -u DISPLAY REELPORT_RUN_ONCE=1 timeout 1500 bash "$work/clone/scripts/run.sh" >"$work/run.out" 2>&1; then
  echo "the run command failed:"; tail -n 30 "$work/run.out"
  exit 1
fi
failed=0
geometry=$(grep -o "Reelport's window ([0-9x+-]*" "$work/run.out" | grep -o '[0-9]*x[0-9]*+[0-9-]*+[0-9-]*' || true)
echo "the run command: $(( $(date +%s) - start )) s, window ${geometry:-not reported}"
if [ -z "$geometry" ] || ! python3 "$root/tests/e2e/check_screenshot.py" "$work/clone/build/reelport.png" "$geometry"; then
  cp "$work/clone/build/reelport.png" "$root/build/run-command.png" 2>/dev/null || true
  failed=1
fi
if pgrep -f "$work/clone/build/app" >/dev/null; then
  echo "the tool is still running after the run command ended"; failed=1
fi
exit $failed
