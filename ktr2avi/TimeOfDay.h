// The time of day of a recording's pictures, for --join and --time-track:
// where it comes from (the recorder's wall clock, else the date and time in
// the file's name, else its modification time), and the .srt beside an
// output whose format carries no track of it.
#pragma once

#include <cstdint>
#include <string>

#include "transcoda/pipeline/Pipeline.h"

// Where a recording's time of day came from.
enum class TimeSource { WallClock, FileName, Modified };
const char* TimeSourceName(TimeSource source);

// The time of day of a recording's first picture (ms since 1970): the
// recorder's wall clock, else the date and time in its name, else its
// modification time less `afterFirstMs` (its length, LastPictureMs); moved
// by `clockOffsetMs`. False when none can be had.
bool FirstPictureTime(const std::string& source, const RecordingFormat& format, int64_t afterFirstMs,
                      int64_t clockOffsetMs, TimeSource& from, int64_t& ms);

// The time of day as subtitles beside an output of a format that carries no
// track of it: NAME.srt for NAME.avi.
bool WriteSubtitles(const std::string& output, int64_t startMs, double seconds);
