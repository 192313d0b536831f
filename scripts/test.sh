#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests (ASan, UBSan)
# and the end-to-end tests of the Windows program under Wine and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" | tail -n 2
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
rm -rf "$root/build/native/wineprefix"
# Tests run as many at a time as there are processors, a test that uses
# several counting as many (PROCESSORS); the ones that share the Wine prefix
# and display hold the lock "wine" and run one by one.
# A run takes up to about 7.5 GB of disk at once, the build's 2 GB with it
# (most of the rest one output past 4 GiB), and 4 GiB of /dev/shm where it
# has room: said here, a run that fails for "No space left on device" says why.
room() { df -h --output=avail "$1" 2>/dev/null | tail -n 1 | tr -d ' '; }
echo "free space: $(room "$root/build") beside the build, $(room /tmp) in /tmp, $(room /dev/shm) in /dev/shm"
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$root/build/native" --output-on-failure --timeout 600 -j "$(nproc)" || status=$?
echo "the ten slowest tests (seconds):"
# awk, not head, takes the first ten: head would leave sort writing into a
# closed pipe, and with pipefail that SIGPIPE would fail a run whose tests passed.
awk '/^[0-9]+\/[0-9]+ Testing: /{name=$3} /^Test time =/{print $4, name}' \
  "$root/build/native/Testing/Temporary/LastTest.log" | sort -rn | awk 'NR <= 10 {print "  " $0}'
echo "screenshot of the main window: $root/build/native/main-window.png"
exit $status
