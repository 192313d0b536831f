# Sourced by the end-to-end scripts: ffmpeg and ffprobe as the independent
# reader of what the tool wrote, the driver's row lines, and the recording
# the tests past 4 GiB convert.

# The encoders as every fixture runs them: on one thread, for x264's and
# x265's bytes depend on how many they use, and a fixture must be the same
# stream on any machine. X265 ends with its params: more follow after ':'.
X264=(-c:v libx264 -threads 1)
X265=(-c:v libx265 -x265-params pools=1:frame-threads=1:log-level=none)
frames_of() {  # FILE: pictures of the first video stream, as decoded
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}
packets_of() {  # FILE: packets of the first video stream, read from the container
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
decode_errors() {  # FILE: what a full decode reports; empty for a clean file
  ffmpeg -v error -i "$1" -f null - 2>&1
}
complete_rows() {  # ROWS_FILE: rows the driver printed as complete at 100%
  grep -c '^row [0-9]*: complete 100% ' "$1"
}
has_sound() {  # FILE: "--sound" when it has a sound stream
  [ -n "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$1")" ] && echo --sound
}
every_picture_of() {  # SOURCES OUTPUTS [EXTENSION]: each NAME.ktr's NAME.avi (or .EXTENSION) decodes with all its pictures, cleanly
  local source name want got errors status=0 extension=${3:-avi}
  for source in "$1"/*.ktr; do
    name=$(basename "$source" .ktr)
    want=$(frames_of "$source")
    got=$(frames_of "$2/$name.$extension")
    errors=$(decode_errors "$2/$name.$extension")
    if [ "$got" = "$want" ] && [ -z "$errors" ]; then echo "ok $name.$extension: $got pictures"
    else echo "FAIL $name.$extension: $got pictures (the recording has $want) $errors"; status=1; fi
    # The players people use read it whole too.
    python3 "$(dirname "${BASH_SOURCE[0]}")/../players/players.py" "$2/$name.$extension" "$want" \
      $(has_sound "$2/$name.$extension") || status=1
  done
  return $status
}
recording_past_4gib() {  # FILE: writes a recording of just over 4 GiB, prints its pictures
  # One high-rate clip of 50 pictures at 25 a second, repeated until the
  # recording passes 4 GiB: each repeat starts with its parameter sets and a keyframe.
  # The recording is kept in memory where /dev/shm has room for it and 2 GiB
  # more (FILE is then a link to it): its output takes as much disk again,
  # and the two together were most of what a run of the tests needs.
  ffmpeg -y -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 50 "${X264[@]}" -preset ultrafast \
    -b:v 60M -minrate 60M -maxrate 60M -bufsize 2M -g 25 -f h264 "$1.clip" || return 1
  local repeats=$(( (4 * 1024 * 1024 * 1024 + 64 * 1024 * 1024) / $(stat -c %s "$1.clip") + 1 ))
  local bytes=$((repeats * $(stat -c %s "$1.clip"))) target=$1 room
  room=$(df --output=avail -B1 /dev/shm 2>/dev/null | tail -n 1 || true)
  if [ -n "$room" ] && [ "$room" -gt $((bytes + 2 * 1024 * 1024 * 1024)) ]; then
    target=$(mktemp /dev/shm/reelport-past-4gib.XXXXXX) && ln -sfn "$target" "$1" || return 1
  fi
  for _ in $(seq "$repeats"); do cat "$1.clip"; done > "$target" || { remove_recording "$1"; return 1; }
  rm "$1.clip"
  echo $((repeats * 50))
}
remove_recording() {  # FILE: removes a recording recording_past_4gib wrote, wherever it keeps it
  [ ! -L "$1" ] || rm -f -- "$(readlink "$1")"
  rm -f -- "$1"
}
