// The time of day on screen: one cue a second, each reading the recorder's
// time of day of the pictures shown with it ("2023-11-14 22:10:05"), for a
// subtitle track (Matroska, MP4) or a .srt beside an AVI. Cue k runs from
// the k-th whole second of the time of day on to the next, counted from the
// output's presentation time 0, whose time of day is `startMs`; the pictures
// are never touched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "transcoda/formats/CivilTime.h"

struct TimeOfDayCue {
    int64_t fromMs, toMs;  // presentation time
    std::string text;
};

class TimeOfDayCues {
public:
    // `startMs`: ms since 1970 at presentation time 0.
    explicit TimeOfDayCues(int64_t startMs) : m_startMs(startMs) {}

    // The next cue, in order, when it begins before `beforeMs`; it ends at
    // the next whole second, or at `endMs` (the output's end) if sooner.
    bool Next(int64_t beforeMs, int64_t endMs, TimeOfDayCue& cue) {
        const int64_t second = (m_startMs / 1000 + m_index) * 1000;  // the whole second of cue m_index
        const int64_t from = m_index == 0 ? 0 : second - m_startMs;
        if (from >= beforeMs || from >= endMs) return false;
        cue.fromMs = from;
        cue.toMs = std::min<int64_t>(second + 1000 - m_startMs, endMs);
        cue.text = Words(second / 1000);
        ++m_index;
        return true;
    }

    static std::string Words(int64_t seconds) {
        return CivilText(seconds * 1000, false);
    }

private:
    int64_t m_startMs;
    int64_t m_index = 0;
};
