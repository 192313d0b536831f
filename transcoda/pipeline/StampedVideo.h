// The video of a timed container as NAL units: its pieces go through an
// Annex-B splitter, and each unit takes the timestamps of the stamped piece
// (a PES packet, a recorder's frame) it is the first to begin in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/formats/Timestamps.h"
#include "transcoda/video/AnnexB.h"

class StampedVideo {
public:
    // A piece of the stream; `time` applies when the piece begins a stamped packet.
    void Feed(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time) {
        if (startsPacket && time.hasPts) m_packets.Add(m_bytes, time);
        m_splitter.Feed(data, size);
        m_bytes += size;
    }
    void Finish() { m_splitter.Finish(); }

    bool Next(const uint8_t*& unit, size_t& size, PesTimestamps& time) {
        if (m_splitter.Next(unit, size) != AnnexBSplitter::Split::Unit) return false;
        // A unit begins where its start code begins (a start code cut by a
        // packet boundary belongs to the packet it starts in), in the last
        // stamped packet that began at or before that; the timestamps go to
        // the first unit only.
        time = m_packets.TakeUpTo(m_splitter.StartCodeOffset());
        return true;
    }

private:
    AnnexBSplitter m_splitter;
    uint64_t m_bytes = 0;  // fed to the splitter so far
    PacketStamps m_packets;
};
