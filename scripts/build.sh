#!/usr/bin/env bash
# Builds everything: the 32-bit Windows program, library and test programs
# (the files users get, and what the end-to-end tests run under Wine), and the
# native logic with its tests, and ktr2avi for this machine.
# Prints the folder of the Windows build and the Wine loader that runs it, as
# "E2E_WINDOWS_BUILD=…" and "E2E_WINE=…" on its last two lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
jobs=$(nproc)

cmake -S "$root" -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j "$jobs" >/dev/null

# The release a Windows user downloads: dist/Reelport-VERSION-win32.zip.
bash "$root/scripts/package.sh" "$build/win32" "$root/dist" >/dev/null

# The 32-bit loader runs PE32 programs (natively, or under qemu-user where the
# kernel has no 32-bit support: scripts/run32) and hands PE32+ ones to wine64.
wine=/usr/lib/wine/wine
cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug \
  -DE2E_WINDOWS_BUILD="$build/win32" -DE2E_WINE="$wine" >/dev/null
cmake --build "$build/native" -j "$jobs" >/dev/null

# ktr2avi for this machine, optimised (the native build above has the
# sanitizers): build/release/ktr2avi, installed by cmake --install build/release.
cmake -S "$root" -B "$build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/release" -j "$jobs" --target ktr2avi >/dev/null

echo "E2E_WINDOWS_BUILD=$build/win32"
echo "E2E_WINE=$wine"
