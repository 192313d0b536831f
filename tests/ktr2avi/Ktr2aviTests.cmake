# ktr2avi on Linux: a folder tree, the options, and every way it can fail.
# ctest counts the cores a test keeps busy (PROCESSORS), measured alone on a
# machine of many: about one on average for each of these, with bursts on
# every core where ktr2avi converts a batch (counted 2), less where a test
# mostly waits for a browser or a scheduler (1).
add_test(NAME ktr2avi_command_line COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/cli_test.py $<TARGET_FILE:ktr2avi>
         $<TARGET_FILE:make_recorder_segment>)
set_tests_properties(ktr2avi_command_line PROPERTIES PROCESSORS 2 TIMEOUT 600)
# What a run says it did: one name in two folders, and every way of doing less than asked.
add_test(NAME ktr2avi_outcomes COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/outcomes_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_outcomes PROPERTIES PROCESSORS 2 TIMEOUT 600)
# On a terminal: the live line of a batch and of --join, read from a pseudo-terminal.
add_test(NAME ktr2avi_progress COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/progress_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_progress PROPERTIES PROCESSORS 2 TIMEOUT 300)
# The --timeline page over years, a day, and overlaps.
add_test(NAME ktr2avi_timeline COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/timeline_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_timeline PROPERTIES TIMEOUT 300)
# As a worker of a scheduler: shards, lists, a killed worker run again, merged reports.
add_test(NAME ktr2avi_shards COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/shard_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_shards PROPERTIES PROCESSORS 2 TIMEOUT 600)
# Under a real scheduler: an array job of four shards on a one-machine Slurm cluster.
add_test(NAME ktr2avi_slurm_array_job COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ktr2avi/slurm-shards.sh $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_slurm_array_job PROPERTIES TIMEOUT 600)

# --format avi|mp4|mkv: every output read whole by ffmpeg, GStreamer, mkvinfo or
# mediainfo, every AVI by VLC, and the MP4 played to its end in Chromium.
add_test(NAME ktr2avi_formats COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/formats_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_formats PROPERTIES PROCESSORS 2 TIMEOUT 900)

# MP4 and Matroska past 4 GiB, read whole by ffprobe, GStreamer and mkvinfo.
# It needs 8 GiB of disk at once, as the library's own test past 4 GiB does:
# the two never run together.
add_test(NAME ktr2avi_past_4gb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ktr2avi/past-4gb.sh $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_past_4gb PROPERTIES PROCESSORS 2 RESOURCE_LOCK big_files TIMEOUT 900)

# --join on a test-side archive (a recorder's framing with its wall clock,
# transport streams timed by their names): every output read by ffmpeg and
# GStreamer, the joined MP4 played in Chromium and Firefox.
add_test(NAME ktr2avi_join COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/join_test.py $<TARGET_FILE:ktr2avi>
         $<TARGET_FILE:make_recorder_segment> $<TARGET_FILE:make_known_framing>)
set_tests_properties(ktr2avi_join PROPERTIES PROCESSORS 2 TIMEOUT 900)

# --join on motion clips seconds to days apart, and 2,000 of them, in every
# format: every picture and click at its time, every report figure ffprobe's.
add_test(NAME ktr2avi_clips COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/clips_test.py $<TARGET_FILE:ktr2avi>
         $<TARGET_FILE:make_recorder_segment>)
set_tests_properties(ktr2avi_clips PROPERTIES PROCESSORS 1 TIMEOUT 900)

# Transport and program streams with a 4 KiB stretch zeroed or garbled at
# several places: the container, the sound and every picture ffmpeg's own
# remux keeps, with no more decoder complaints than it.
add_test(NAME ktr2avi_damage COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/damage_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_damage PROPERTIES PROCESSORS 2 TIMEOUT 600)

# Windows that open mid-second in every format: each beep with its flash as
# ffmpeg presents the output, the name its first picture's, Chromium to the end.
add_test(NAME ktr2avi_windows COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/windows_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_windows PROPERTIES PROCESSORS 2 TIMEOUT 600)

# --hash: every SHA-256 is sha256sum's; the pictures' digest is what
# scripts/pictures-digest.py recomputes from each output and recording.
add_test(NAME ktr2avi_hashes COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/hash_test.py $<TARGET_FILE:ktr2avi>
         $<TARGET_FILE:make_recorder_segment>)
set_tests_properties(ktr2avi_hashes PROPERTIES PROCESSORS 2 TIMEOUT 600)

# --time-track: the cues read the time of day of their pictures, in every format.
add_test(NAME ktr2avi_time_track COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/time_track_test.py
         $<TARGET_FILE:ktr2avi> $<TARGET_FILE:make_recorder_segment>)
set_tests_properties(ktr2avi_time_track PROPERTIES TIMEOUT 600)
# A recorder's file of several cameras, and --framing.
add_test(NAME ktr2avi_cameras COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/cameras_test.py $<TARGET_FILE:ktr2avi>
         $<TARGET_FILE:make_known_framing>)
set_tests_properties(ktr2avi_cameras PROPERTIES PROCESSORS 1 TIMEOUT 300)
