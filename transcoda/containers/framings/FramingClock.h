// Turns the time fields of a row's headers into times, frame after frame: a
// running clock in its unit; the date's seconds and their part; a counter
// that wraps, unwrapped by the date's seconds (a 16-bit millisecond counter
// wraps every 65 s: across a longer pause, the date says how often it did).
// Times are 90 kHz MPEG time (33 bits).
#pragma once

#include <cstdint>

#include "transcoda/containers/framings/FramingRow.h"

class FramingClock {
public:
    explicit FramingClock(const FramingRow& row) : m_row(row) {}
    // The time of the frame whose header is at `at`; false when its kind's
    // header holds none.
    bool TimeOf(const uint8_t* at, const KindRow& kind, uint64_t& time);
    // Whether two headers' times lie within `ticks` of each other (90 kHz),
    // without moving the clock on.
    bool Near(const uint8_t* a, const uint8_t* b, int64_t ticks) const;

private:
    uint64_t Stateless(const uint8_t* at) const;
    // The counter's step from the last frame, signed, and nearest the date's.
    int64_t CounterStep(uint64_t counter, uint64_t date) const;

    // A running clock narrower than 64 bits wraps at its width: times go on
    // past it, counted in the wraps seen.
    uint64_t Unwrapped(const uint8_t* at);

    const FramingRow& m_row;
    bool m_started = false;
    uint64_t m_lastTicks = 0;
    uint64_t m_wraps = 0;
    uint64_t m_lastCounter = 0;
    uint64_t m_lastDate = 0;
    int64_t m_unwrappedMs = 0;
};
