#!/usr/bin/env bash
# Runs one end-to-end scenario under Wine with a fresh folder mapped to R:.
#   run-scenario.sh SCENARIO [ARGUMENTS...]
set -u
scenario=$1
shift
work=$(mktemp -d /tmp/reelport-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
ln -sfn "$work" "$WINEPREFIX/dosdevices/r:"
build_windows="Z:$(printf '%s' "$E2E_BUILD" | tr / '\\')"
timeout 170 "$E2E_WINE" "$E2E_BUILD/driver.exe" "$scenario" "$build_windows" "$@"
