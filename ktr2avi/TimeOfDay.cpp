/*
 * Finds when a recording's first picture was taken, and writes the time of day as a subtitle file.
 * FirstPictureTime takes the first source that has an answer. A modification time is UTC, so
 * LocalCivilMs turns it into the local calendar time in which recorders' clocks and file names
 * count.
 */
#include "ktr2avi/TimeOfDay.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "ktr2avi/Channels.h"
#include "ktr2avi/FileSystem.h"

namespace {

// Milliseconds since 1970 (UTC) as the local calendar's date and time, read
// as they stand (the way a recorder's clock and its file names count).
int64_t LocalCivilMs(int64_t utcMs) {
    static std::mutex guard;  // localtime's result is shared
    std::lock_guard<std::mutex> lock(guard);
    const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
    const std::tm* local = std::localtime(&seconds);
    if (local == nullptr) return utcMs;
    int64_t ms = 0;
    if (!DateTimeMs(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                    ms))
        return utcMs;
    // The whole seconds went through the calendar; the milliseconds are added back here. Two hours
    // east of UTC, 5250 gives 7205250.
    return ms + utcMs % 1000;
}

}  // namespace

const char* TimeSourceName(TimeSource source) {
    switch (source) {
        case TimeSource::WallClock: return "recorder's wall clock";
        case TimeSource::FileName: return "file name";
        case TimeSource::Modified: return "modification time";
    }
    return "";
}

bool FirstPictureTime(const std::string& source, const RecordingFormat& format, int64_t afterFirstMs,
                      int64_t clockOffsetMs, TimeSource& from, int64_t& ms) {
    int64_t named = 0;
    std::string stem;
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    if (format.wallClockMs != 0) {
        from = TimeSource::WallClock;
        ms = format.wallClockMs;
    } else if (TimeInName(fs::FileName(source), named, stem)) {
        from = TimeSource::FileName;
        ms = named;
    } else if (fs::Stat(source, folder, size, modified)) {
        // Written until its last picture: the first was taken that much earlier.
        from = TimeSource::Modified;
        // Modified at 10:00:10.000 with 9960 ms after the first picture gives 10:00:00.040.
        ms = LocalCivilMs(fs::ModifiedMs(modified)) - afterFirstMs;
    } else {
        // Neither `from` nor `ms` has been set here.
        return false;
    }
    ms += clockOffsetMs;
    return true;
}

bool WriteSubtitles(const std::string& output, int64_t startMs, double seconds) {
    const size_t dot = output.rfind('.');
    std::FILE* file = std::fopen(((dot == std::string::npos ? output : output.substr(0, dot)) + ".srt").c_str(), "wb");
    if (file == nullptr) return false;
    const std::string srt = TimeOfDaySubtitles(startMs, seconds);
    const bool written = std::fwrite(srt.data(), 1, srt.size(), file) == srt.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}
