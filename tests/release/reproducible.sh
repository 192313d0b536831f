#!/usr/bin/env bash
# Two builds of one commit, in two different folders, give the same zip bytes.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/package.sh" "$root/build/win32" "$work/first" >/dev/null || exit 1
bash "$root/scripts/package.sh" "$work/second-build" "$work/second" >/dev/null || exit 1
sha256sum "$work"/first/*.zip "$work"/second/*.zip
if cmp "$work"/first/*.zip "$work"/second/*.zip; then
  echo "PASS: the same bytes"
else
  (cd "$work" && mkdir a b && unzip -q first/*.zip -d a && unzip -q second/*.zip -d b && cmp -l a/Reelport/Reelport.exe b/Reelport/Reelport.exe | head; cmp -l a/Reelport/Transcoda.dll b/Reelport/Transcoda.dll | head)
  echo "FAIL: the zips differ"
  exit 1
fi
