#!/usr/bin/env bash
# Makes the benchmark's four streams of about 1 GB in FOLDER (kept if there):
# H.264 720p (~1.2 GB, past the OpenDML boundary), H.265 720p (~1 GB), small
# pictures (640x360 at ~300 kbit/s, ~1 GB), and a program stream with sound
# (H.264 720p and MPEG audio, ~1 GB), a program stream with a recorder's
# PCM (H.264 720p and 48 kHz stereo, ~300 MB), and a program stream with B
# pictures, many without stamps, and a second left out inside a group of
# each clip (H.264 640x360 at 600 kbit/s, a camera's second stream, and MPEG
# audio, ~500 MB); and the speed benchmark's: H.264 1080p at ~20 Mbit/s
# (~1 GB), H.265 1080p at ~10 Mbit/s (~1 GB) and H.264 640x360 at ~300 kbit/s
# (135,000 pictures in ~200 MB). Each is one clip repeated.
#   make-streams.sh FOLDER
set -euo pipefail
work=$1
mkdir -p "$work"
# make NAME TARGET_BYTES FFMPEG_ARGS...: one clip, repeated up to the size.
make() {
  local name=$1 target=$2
  shift 2
  [ -s "$work/$name" ] && return
  ffmpeg -y -v fatal "$@" "$work/clip"
  : > "$work/$name"
  while [ "$(stat -c %s "$work/$name")" -lt "$target" ]; do cat "$work/clip" >> "$work/$name"; done
  rm "$work/clip"
}
make input.h264 1200000000 -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 250 -pix_fmt yuv420p \
  -c:v libx264 -preset ultrafast -qp 0 -g 25 -f h264
make input.hevc 1000000000 -f lavfi -i testsrc2=size=1280x720:rate=25,noise=alls=20:allf=t -frames:v 100 \
  -pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params log-level=none:qp=8:keyint=25 -f hevc
make small-pictures.h264 1000000000 -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 3000 -pix_fmt yuv420p \
  -c:v libx264 -b:v 300k -g 50 -f h264
make program-stream.vob 1000000000 -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 \
  -frames:v 250 -t 10 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 0 -g 25 -c:a mp2 -f vob
make program-stream-pcm.vob 300000000 -f lavfi -i testsrc2=size=1280x720:rate=25 \
  -f lavfi -i sine=sample_rate=48000,aformat=channel_layouts=stereo -frames:v 250 -t 10 -pix_fmt yuv420p \
  -c:v libx264 -preset ultrafast -qp 0 -g 25 -c:a pcm_s16be -f vob
make program-stream-bframes.vob 500000000 -f lavfi -i testsrc2=size=640x360:rate=25 \
  -f lavfi -i sine=sample_rate=48000 -t 10 -vf "select='not(between(n,110,134))'" -fps_mode passthrough \
  -pix_fmt yuv420p -c:v libx264 -threads 1 -b:v 600k -bf 3 -g 25 -c:a mp2 -ac 2 -f vob
make h264-1080p.h264 1000000000 -f lavfi -i testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t -frames:v 250 \
  -pix_fmt yuv420p -c:v libx264 -threads 1 -preset ultrafast -b:v 20M -maxrate 20M -bufsize 20M -g 50 -f h264
make hevc-1080p.hevc 1000000000 -f lavfi -i testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t -frames:v 250 \
  -pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params log-level=none:pools=1:frame-threads=1:bitrate=10000:keyint=50 -f hevc
make small-360p.h264 200000000 -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 3000 -pix_fmt yuv420p \
  -c:v libx264 -threads 1 -b:v 300k -g 50 -f h264
