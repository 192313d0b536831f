#!/usr/bin/env bash
# Creates the private Wine prefix of the end-to-end tests once per build.
set -eu
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$E2E_WINE" wineboot -i >/dev/null 2>&1
fi
# Without window management by Wine, closing a dialog does not stall under Xvfb.
"$E2E_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$(dirname "$E2E_WINE")/wineserver" -w 2>/dev/null || true
echo "Wine prefix ready: $WINEPREFIX"
