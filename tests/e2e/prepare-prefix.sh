#!/usr/bin/env bash
# Creates the private Wine prefix of the end-to-end tests once per build. It
# is a WoW64 prefix made by the 64-bit loader, which runs natively; its
# 32-bit half is set up through the 32-bit loader (emulated where the kernel
# has no 32-bit support), and PE32 programs then run in it.
set -eu
wine64=$(dirname "$E2E_WINE")/wine64
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Made once; a wineserver still going away can make the first try fail: the
# prefix is settled and made again, and what Wine said is shown on failure.
for try in 1 2; do
  [ -f "$WINEPREFIX/system.reg" ] && break
  "$wine64" wineboot -i >>"$log" 2>&1 && break
  "$(dirname "$E2E_WINE")/wineserver" -w 2>/dev/null || true
  [ "$try" = 2 ] && { echo "wineboot failed:"; cat "$log"; exit 1; }
done
# Without window management by Wine, closing a dialog does not stall under Xvfb.
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$(dirname "$E2E_WINE")/wineserver" -w 2>/dev/null || true
test -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" || { echo "the prefix has no 32-bit half"; exit 1; }
echo "Wine prefix ready: $WINEPREFIX"
