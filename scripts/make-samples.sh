#!/usr/bin/env bash
# Makes a folder of sample recordings as recorders write them, so a first
# start of the tool has something to convert: bare H.264 and H.265 streams,
# and a program stream with G.711 sound (written by the native build's
# make_g711_recording from streams ffmpeg encoded). Recordings already
# there are kept.
#   make-samples.sh FOLDER
set -euo pipefail
folder=$1
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$folder"
made() { [ -s "$folder/$1" ]; }
made channel01.ktr || ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -pix_fmt yuv420p \
  -c:v libx264 -threads 1 -g 25 -f h264 "$folder/channel01.ktr"
made channel02.ktr || ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -pix_fmt yuv420p \
  -c:v libx265 -x265-params pools=1:frame-threads=1:log-level=none -f hevc "$folder/channel02.ktr"
gbk_name="$(printf '\xe9\x80\x9a\xe9\x81\x93') 03.ktr"  # 通道 03.ktr
made "$gbk_name" || ffmpeg -y -v error -f lavfi -i mandelbrot=size=704x576:rate=25 -frames:v 150 -pix_fmt yuv420p \
  -c:v libx264 -threads 1 -g 25 -f h264 "$folder/$gbk_name"
writer=$root/build/native/make_g711_recording
if ! made channel04-sound.ktr && [ -x "$writer" ]; then
  tmp=$(mktemp -d)
  ffmpeg -y -v error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -pix_fmt yuv420p -c:v libx264 -threads 1 -g 25 \
    -bf 0 -x264-params aud=1 -f h264 "$tmp/video.h264"
  ffmpeg -y -v error -f lavfi -i "sine=frequency=440:sample_rate=8000:beep_factor=4" -t 10 -f alaw "$tmp/sound.alaw"
  "$writer" "$tmp/video.h264" h264 "$tmp/sound.alaw" alaw "$folder/channel04-sound.ktr" 512
  rm -rf "$tmp"
fi
