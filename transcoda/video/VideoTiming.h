// The video's timing from the container's 90 kHz timestamps: the frame rate
// of a recording, and where a recorder left pictures out. The AVI plays its
// pictures at one constant rate, so a gap of more than one frame interval is
// filled with empty chunks and the AVI lasts as long as the recording.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "transcoda/formats/Timestamps.h"

// Whether (picture number, timestamp) pairs of pictures in decoding order
// run forward: false when one steps back by less than a second, as the
// presentation times of reordered pictures (B pictures without a DTS) do.
// (A step back of a second or more is a discontinuity.)
bool InDecodingOrder(const std::vector<std::pair<uint64_t, uint64_t>>& stamps);

// From (picture number, timestamp) pairs of the first pictures: the most
// common spacing as rate / scale frames per second (of the times in order,
// when they are reordered). False when there are not two stamped pictures
// with a plausible spacing (1 to 240 fps).
bool EstimateFrameRate(const std::vector<std::pair<uint64_t, uint64_t>>& stamps, uint32_t& rate, uint32_t& scale);

class VideoClock {
public:
    // Jumps longer than this, or backwards by more than a second, are a
    // discontinuity (a new recording, a wrap, a clock set back): the timing
    // starts again there instead of leaving a gap.
    static constexpr int64_t kLongestGap = 60 * kTimestampClock;

    VideoClock(uint32_t rate, uint32_t scale) : m_interval(static_cast<double>(kTimestampClock) * scale / rate) {}

    // The empty pictures to put before the next picture, which has this
    // decoding time (or none).
    uint64_t GapBefore(bool hasTime, uint64_t time);
    uint64_t Restarts() const { return m_restarts; }

private:
    double m_interval;  // in 90 kHz ticks
    bool m_anchored = false;
    uint64_t m_anchor = 0;  // the time of picture `m_sinceAnchor` counts from
    uint64_t m_sinceAnchor = 0;
    uint64_t m_restarts = 0;
};
