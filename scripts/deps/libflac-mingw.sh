#!/usr/bin/env bash
# The reference FLAC library (libFLAC) for the 32-bit Windows build, built
# with MinGW-w64 from Debian's own source package: Debian ships it for this
# machine only (libflac-dev). A static library, linked into Transcoda.dll.
#   libflac-mingw.sh PREFIX    (skips the build when PREFIX/lib/libFLAC.a is there)
set -euo pipefail
prefix=$1
[ -f "$prefix/lib/libFLAC.a" ] && exit 0
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/reelport-libflac.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Debian's source packages: the same mirror as its binary ones.
if ! apt-get source --print-uris flac >/dev/null 2>&1; then
  cat > /etc/apt/sources.list.d/reelport-sources.sources <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  apt-get update -qq
fi
cd "$work"
apt-get source -qq --download-only flac >/dev/null 2>&1
dpkg-source -q -x flac_*.dsc source >/dev/null 2>&1
cmake -S source -B build -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
  -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF -DWITH_STACK_PROTECTOR=OFF >/dev/null
cmake --build build -j "$(nproc)" >build.log 2>&1 || { tail -n 30 build.log; exit 1; }
cmake --install build >/dev/null
echo "libFLAC for MinGW in $prefix"
