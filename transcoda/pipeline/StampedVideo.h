// The video of a timed container as NAL units: its pieces go through an
// Annex-B splitter, and each unit takes the timestamps of the stamped piece
// (a PES packet, a recorder's frame) it is the first to begin in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "transcoda/formats/Timestamps.h"
#include "transcoda/video/AnnexB.h"

class StampedVideo {
public:
    // A piece of the stream; `time` applies when the piece begins a stamped packet.
    void Feed(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time) {
        if (startsPacket && time.hasPts) {
            // Bounded: stamps of packets in which no unit begins (a stream
            // without start codes) would otherwise pile up.
            if (m_packets.size() >= kMaxStampedPackets) m_packets.pop_front();
            m_packets.push_back({m_bytes, time});
        }
        m_splitter.Feed(data, size);
        m_bytes += size;
    }
    void Finish() { m_splitter.Finish(); }

    bool Next(const uint8_t*& unit, size_t& size, PesTimestamps& time) {
        if (!m_splitter.Next(unit, size)) return false;
        // A unit begins where its start code begins (a start code cut by a
        // packet boundary belongs to the packet it starts in), in the last
        // stamped packet that began at or before that; the timestamps go to
        // the first unit only.
        time = PesTimestamps();
        const uint64_t offset = m_splitter.StartCodeOffset();
        while (!m_packets.empty() && m_packets.front().first <= offset) {
            time = m_packets.front().second;
            m_packets.pop_front();
        }
        return true;
    }

private:
    static constexpr size_t kMaxStampedPackets = 1u << 16;
    AnnexBSplitter m_splitter;
    uint64_t m_bytes = 0;  // fed to the splitter so far
    std::deque<std::pair<uint64_t, PesTimestamps>> m_packets;  // where each stamped packet began
};
