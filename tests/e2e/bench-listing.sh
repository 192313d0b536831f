#!/usr/bin/env bash
# Benchmark (not a test): lists folders of 1,000 and 10,000 recordings through
# the real window under Wine and prints both times and their ratio.
# Run after scripts/build.sh (or scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
eval "$(bash "$root/scripts/build.sh" | tail -n 2)"
export WINEPREFIX=$root/build/wineprefix-bench WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export E2E_WINE E2E_BUILD=$E2E_WINDOWS_BUILD
run() {
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
    bash '$root/tests/e2e/prepare-prefix.sh' >/dev/null
    bash '$root/tests/e2e/run-scenario.sh' bench_listing $1" | grep -a '^listing'
}
small=$(run 1000)
large=$(run 10000)
echo "$small"
echo "$large"
ms() { sed -E 's/.*: ([0-9]+) ms/\1/' <<<"$1"; }
awk -v a="$(ms "$small")" -v b="$(ms "$large")" 'BEGIN { printf "ratio 10000/1000: %.1f\n", b / a }'
