# Sourced by the end-to-end scripts: a fresh work folder mapped to the Wine
# drive R: (removed on exit), and the build's folder as a Windows path.
work=$(mktemp -d /tmp/reelport-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
ln -sfn "$work" "$WINEPREFIX/dosdevices/r:"
build_windows="Z:$(printf '%s' "$E2E_BUILD" | tr / '\\')"
# winedbg hangs when it attaches to an emulated process: a crash then ends the
# program with a non-zero exit code instead.
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
