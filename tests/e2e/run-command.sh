#!/usr/bin/env bash
# The README's run command in this checkout (which CI clones fresh), with no
# display and a new Wine prefix of its own: it must build (what the test
# command built already), make the prefix, show the tool's window (checked on
# the screenshot it saves) and end by itself (REELPORT_RUN_ONCE). Its own
# prefix and display let it run beside the other Wine tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/reelport-run-command.XXXXXX)
trap 'rm -rf "$work"' EXIT

start=$(date +%s)
if ! env -u DISPLAY REELPORT_RUN_ONCE=1 REELPORT_WINEPREFIX="$work/prefix" timeout 1500 bash "$root/scripts/run.sh" \
    >"$work/run.out" 2>&1; then
  echo "the run command failed:"; tail -n 30 "$work/run.out"
  exit 1
fi
failed=0
geometry=$(grep -o "Reelport's window ([0-9x+-]*" "$work/run.out" | grep -o '[0-9]*x[0-9]*+[0-9-]*+[0-9-]*' || true)
echo "the run command: $(( $(date +%s) - start )) s, window ${geometry:-not reported}"
if [ ! -f "$work/prefix/system.reg" ]; then
  echo "the run command did not make its Wine prefix"; failed=1
fi
if [ -z "$geometry" ] || ! python3 "$root/tests/e2e/check_screenshot.py" "$root/build/reelport.png" "$geometry"; then
  cp "$root/build/reelport.png" "$root/build/run-command.png" 2>/dev/null || true
  failed=1
fi
# Other tests run the tool beside this one: only a Reelport.exe of this prefix counts.
for pid in $(pgrep -f 'Reelport\.exe' || true); do
  if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$work/prefix"; then
    echo "the tool is still running after the run command ended"; failed=1
  fi
done
exit $failed
