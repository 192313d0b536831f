/*
 * Builds the whole SRT text for a clip by drawing cues from TimeOfDayCues until it has none left,
 * numbering them from 1.
 */
#include <cstdio>

#include "transcoda/formats/TimeOfDayCues.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

// "00:01:02,345", SRT's time.
std::string SrtTime(int64_t ms) {
    // Hours are not wrapped at 24; 3723004 ms gives 01:02:03,004.
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

std::string TimeOfDaySubtitles(int64_t startMs, double seconds) {
    TimeOfDayCues cues(startMs);
    // Rounds to the nearest millisecond: 2.0006 s becomes 2001, where plain truncation would give
    // 2000.
    const int64_t endMs = static_cast<int64_t>(seconds * 1000 + 0.5);
    std::string srt;
    TimeOfDayCue cue;
    for (int number = 1; cues.Next(endMs, endMs, cue); ++number)
        srt += std::to_string(number) + "\r\n" + SrtTime(cue.fromMs) + " --> " + SrtTime(cue.toMs) + "\r\n" + cue.text + "\r\n\r\n";
    return srt;
}
