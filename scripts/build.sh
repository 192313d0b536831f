#!/usr/bin/env bash
# Builds everything: the 32-bit Windows program (the product), the native
# logic and its tests, and, where this kernel cannot run 32-bit Wine, a 64-bit
# Windows build of the same sources for running under Wine here.
# Prints the folder of the Windows build that Wine runs and the Wine loader, as
# "E2E_WINDOWS_BUILD=…" and "E2E_WINE=…" on its last two lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
jobs=$(nproc)

cmake -S "$root" -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j "$jobs" >/dev/null

# A kernel without 32-bit support cannot start the 32-bit Wine loader.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows_build=$build/win32
  wine=/usr/lib/wine/wine
else
  cmake -S "$root" -B "$build/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build/win64" -j "$jobs" >/dev/null
  windows_build=$build/win64
  wine=/usr/lib/wine/wine64
fi

cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug \
  -DE2E_WINDOWS_BUILD="$windows_build" -DE2E_WINE="$wine" >/dev/null
cmake --build "$build/native" -j "$jobs" >/dev/null

echo "E2E_WINDOWS_BUILD=$windows_build"
echo "E2E_WINE=$wine"
