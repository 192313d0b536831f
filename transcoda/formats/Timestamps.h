// The 90 kHz clock of MPEG timestamps, as a PES header gives them (33 bits,
// wrapping about every 26.5 hours), and how two of them are compared.
#pragma once

#include <cstdint>

constexpr uint64_t kTimestampClock = 90000;

struct PesTimestamps {
    bool hasPts = false;
    bool hasDts = false;
    uint64_t pts = 0;
    uint64_t dts = 0;
};

// later - earlier for 33-bit timestamps, across a wrap: within +-2^32.
inline int64_t TimestampDelta(uint64_t later, uint64_t earlier) {
    constexpr uint64_t kWrap = 1ull << 33;
    int64_t delta = static_cast<int64_t>((later - earlier) & (kWrap - 1));
    if (delta >= static_cast<int64_t>(kWrap / 2)) delta -= static_cast<int64_t>(kWrap);
    return delta;
}

