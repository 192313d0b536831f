#!/usr/bin/env bash
# Runs one end-to-end scenario under Wine with a fresh folder mapped to R:.
#   run-scenario.sh SCENARIO [ARGUMENTS...]
set -u
scenario=$1
shift
source "$(dirname "$0")/wine-drive.sh"
timeout 170 "$E2E_WINE" "$E2E_BUILD/driver.exe" "$scenario" "$build_windows" "$@"
