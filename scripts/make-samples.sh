#!/usr/bin/env bash
# Makes a folder of sample recordings (H.264 and H.265 streams, as recorders
# write them) so a first start of the tool has something to convert.
#   make-samples.sh FOLDER
set -euo pipefail
folder=$1
[ -d "$folder" ] && [ -n "$(ls -A "$folder" 2>/dev/null)" ] && exit 0
mkdir -p "$folder"
ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -pix_fmt yuv420p -c:v libx264 -g 25 \
  -f h264 "$folder/channel01.ktr"
ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -pix_fmt yuv420p -c:v libx265 \
  -x265-params log-level=none -f hevc "$folder/channel02.ktr"
ffmpeg -y -v error -f lavfi -i mandelbrot=size=704x576:rate=25 -frames:v 150 -pix_fmt yuv420p -c:v libx264 -g 25 \
  -f h264 "$folder/$(printf '\xe9\x80\x9a\xe9\x81\x93') 03.ktr"
