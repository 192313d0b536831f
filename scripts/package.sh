#!/usr/bin/env bash
# Makes the release a Windows user downloads: dist/Reelport-VERSION-win32.zip
# with one folder Reelport/ (Reelport.exe, Transcoda.dll and ktr2avi.exe without their debug
# sections, the guide, the licence), SHA256SUMS beside it, and the debug
# sections kept apart as dist/*.debug. Two runs on one commit give the same zip.
#   package.sh [WIN32_BUILD_FOLDER [DIST_FOLDER]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win32}
dist=${2:-$root/dist}
version=$(tr -d ' \r\n' < "$root/VERSION")
# Every timestamp written from here on (objcopy's PE header, the zip entries)
# is the commit's time, not the time of the build.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Reelport Transcoda ktr2avi >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Reelport" "$dist"
for binary in Reelport.exe Transcoda.dll ktr2avi.exe; do
  # The static C++ runtime brings its debug sections along: keep them apart.
  i686-w64-mingw32-objcopy --only-keep-debug "$build/$binary" "$dist/$binary.debug"
  i686-w64-mingw32-objcopy --strip-all "$build/$binary" "$stage/Reelport/$binary"
done
cp "$root/LICENSE" "$stage/Reelport/LICENSE"
# The script that recomputes the pictures' digest of ktr2avi --hash, for anyone checking a file.
cp "$root/scripts/pictures-digest.py" "$stage/Reelport/pictures-digest.py"
# The guide: UTF-8 with a byte order mark and Windows line ends, which
# Notepad on a Chinese Windows opens as it should.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/g; s/\$/\r/" "$root/release/README.txt.in"; } > "$stage/Reelport/README.txt"

zip=Reelport-$version-win32.zip
python3 "$root/release/make_zip.py" "$stage/Reelport" "$dist/$zip"
(cd "$dist" && sha256sum "$zip" > SHA256SUMS)
echo "$dist/$zip"
