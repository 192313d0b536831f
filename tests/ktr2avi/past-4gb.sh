#!/usr/bin/env bash
# MP4 and Matroska past 4 GiB: a recording of more than 4 GiB converts into
# a file that ffprobe counts whole and decodes after a seek to its last
# seconds, that GStreamer's demuxer hands over picture by picture, and (for
# Matroska) whose cues, read by mkvinfo, point at its clusters past 4 GiB.
#   past-4gb.sh KTR2AVI
set -euo pipefail
ktr2avi=$(realpath "$1")
work=$(mktemp -d /tmp/ktr2avi-4gb.XXXXXX)
source "$(dirname "$0")/../e2e/oracle.sh"
trap 'remove_recording "$work/big.ktr"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
gib4=$((4 * 1024 * 1024 * 1024))

pictures=$(recording_past_4gib "$work/big.ktr")
seconds=$((pictures / 25))
echo "input: $(stat -L -c %s "$work/big.ktr") bytes, $pictures pictures"

# Access units GStreamer's demuxer hands over, counted by ffprobe from the
# byte stream h264parse makes of them.
gstreamer_pictures() {
  gst-launch-1.0 -q filesrc location="$1" ! "$2" ! h264parse ! \
    video/x-h264,stream-format=byte-stream,alignment=au ! fdsink fd=1 | packets_of -
}

for format in mp4 mkv; do
  out=$work/big.$format
  "$ktr2avi" -f "$format" -o "$work" "$work/big.ktr"
  size=$(stat -c %s "$out")
  echo "$format: $size bytes"
  [ "$size" -gt "$gib4" ] || fail "the $format file is not past 4 GiB"
  packets=$(packets_of "$out")
  [ "$packets" = "$pictures" ] || fail "ffprobe reads $packets pictures of the $format file, not $pictures"
  errors=$(ffmpeg -v error -ss $((seconds - 4)) -i "$out" -f null - 2>&1)
  [ -z "$errors" ] || fail "decoding the end of the $format file: $errors"
  demuxer=$([ "$format" = mp4 ] && echo qtdemux || echo matroskademux)
  handed=$(gstreamer_pictures "$out" "$demuxer")
  [ "$handed" = "$pictures" ] || fail "GStreamer's $demuxer hands over $handed pictures, not $pictures"
  if [ "$format" = mkv ]; then
    # Each cue's cluster position counts from the segment's data; every one
    # must be where mkvinfo finds a cluster, the last past 4 GiB.
    LC_ALL=C.UTF-8 mkvinfo -v -v "$out" > "$work/mkvinfo.txt"
    python3 - "$work/mkvinfo.txt" "$gib4" <<'EOF' || fail "the Matroska cues do not point at its clusters"
import re, sys
text = open(sys.argv[1]).read()
# The segment's data starts where its first child is.
data = int(re.search(r"^\+ Segment:.*\n\|\+ .* at (\d+)", text, re.M).group(1))
clusters = {int(at) for at in re.findall(r"^\|\+ Cluster at (\d+)", text, re.M)}
cues = [data + int(p) for p in re.findall(r"Cue cluster position: (\d+)", text)]
strays = [c for c in cues if c not in clusters]
print(f"{len(cues)} cues, {len(clusters)} clusters, last cue at {max(cues)}; {len(strays)} point elsewhere")
sys.exit(0 if cues and not strays and max(cues) > int(sys.argv[2]) else 1)
EOF
  fi
  rm "$out"
done
echo PASS
