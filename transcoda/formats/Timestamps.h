// The 90 kHz clock of MPEG timestamps, as a PES header gives them (33 bits,
// wrapping about every 26.5 hours), and how two of them are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

constexpr uint64_t kTimestampClock = 90000;

// A gap in a recording's time up to this long is kept as time, by the
// pictures (left out) and the sound (silence) alike; a longer jump is a new
// start (a new recording, a clock set), where the timing starts again.
constexpr int64_t kLongestKeptGap = 60 * static_cast<int64_t>(kTimestampClock);

// A step from one decoding time to the next that starts again rather than
// goes on: back by a second or more (more than reordering explains), or on
// by more than the longest gap kept and a second.
inline bool StartsAgain(int64_t step) {
    return step <= -static_cast<int64_t>(kTimestampClock) ||
           step > kLongestKeptGap + static_cast<int64_t>(kTimestampClock);
}

struct PesTimestamps {
    bool hasPts = false;
    bool hasDts = false;
    uint64_t pts = 0;
    uint64_t dts = 0;
};

// Where 33-bit timestamps wrap, and the bits they keep.
constexpr uint64_t kTimestampWrap = 1ull << 33;
constexpr uint64_t kTimestampMask = kTimestampWrap - 1;

// The same timestamps `ms` later (earlier where negative), 33 bits kept.
inline PesTimestamps ShiftedTimes(const PesTimestamps& time, int64_t ms) {
    const uint64_t ticks = static_cast<uint64_t>(ms * static_cast<int64_t>(kTimestampClock / 1000));
    PesTimestamps shifted = time;
    shifted.pts = (time.pts + ticks) & kTimestampMask;
    shifted.dts = (time.dts + ticks) & kTimestampMask;
    return shifted;
}

// later - earlier for 33-bit timestamps, across a wrap: within +-2^32.
inline int64_t TimestampDelta(uint64_t later, uint64_t earlier) {
    int64_t delta = static_cast<int64_t>((later - earlier) & kTimestampMask);
    if (delta >= static_cast<int64_t>(kTimestampWrap / 2)) delta -= static_cast<int64_t>(kTimestampWrap);
    return delta;
}

// Where each stamped packet began in a stream of bytes, so that what is found
// in the bytes (a unit, a frame) takes the timestamps of the last packet
// that began at or before it. Bounded: stamps of packets in which nothing
// is found (a stream without start codes, say) would otherwise pile up.
class PacketStamps {
public:
    static constexpr size_t kMaxPackets = 1u << 16;

    void Add(uint64_t offset, const PesTimestamps& time) {
        if (m_packets.size() >= kMaxPackets) m_packets.pop_front();
        m_packets.push_back({offset, time});
    }
    // The timestamps of the last packet that began at or before `offset`
    // (none when no packet is waiting); those packets are used up.
    PesTimestamps TakeUpTo(uint64_t offset) {
        PesTimestamps time;
        while (!m_packets.empty() && m_packets.front().first <= offset) {
            time = m_packets.front().second;
            m_packets.pop_front();
        }
        return time;
    }

private:
    std::deque<std::pair<uint64_t, PesTimestamps>> m_packets;
};
