#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests (ASan, UBSan)
# and the end-to-end tests of the Windows program under Wine and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" | tail -n 2
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
rm -rf "$root/build/native/wineprefix"
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$root/build/native" --output-on-failure --timeout 600
echo "screenshot of the main window: $root/build/native/main-window.png"
