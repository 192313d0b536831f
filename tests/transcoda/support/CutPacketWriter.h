// A test-side muxer that cuts the video's PES packets where a careless
// reader stumbles: each packet ends `cut` bytes into the next picture (inside
// its start code, after its delimiter, between its parameter sets and its
// slice, one byte into a NAL header), as muxers that fill packets to a size
// do. A packet's timestamp is, as the standard says, that of the first
// picture that begins in it. Written as a program stream or as a transport
// stream (188-byte packets, PAT and PMT).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/transcoda/support/ProgramStreamWriter.h"
#include "tests/transcoda/support/StartCodes.h"

namespace fixture {

struct CutPes {
    std::vector<uint8_t> payload;
    bool stamped;
    uint64_t pts;
};

// The pictures of `video` (each from its delimiter on) cut `cut` bytes into the next one.
inline std::vector<CutPes> CutVideo(const std::vector<uint8_t>& video, bool hevc, size_t cut, uint32_t frameTicks) {
    std::vector<size_t> starts;
    for (const test::UnitAt& unit : test::UnitsOf(video)) {
        const uint8_t header = video[unit.payload];
        if (hevc ? ((header >> 1) & 0x3F) == 35 : (header & 0x1F) == 9) starts.push_back(unit.position);
    }
    starts.push_back(video.size());
    std::vector<CutPes> packets;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const size_t begin = i == 0 ? 0 : starts[i] + cut;
        const size_t end = i + 2 < starts.size() ? starts[i + 1] + cut : video.size();
        // The first picture that begins in this packet: picture 0 in the first, the next one after.
        const size_t first = i == 0 ? 0 : i + 1;
        packets.push_back({std::vector<uint8_t>(video.begin() + static_cast<std::ptrdiff_t>(begin),
                                                video.begin() + static_cast<std::ptrdiff_t>(end)),
                           i + 2 < starts.size() || i == 0, 90000 + first * frameTicks});
    }
    return packets;
}

inline std::vector<uint8_t> CutProgramStream(const std::vector<CutPes>& packets, uint8_t streamType) {
    std::vector<uint8_t> out;
    detail::PackHeader(out, 0);
    const std::vector<uint8_t> map = detail::StreamMap(streamType, 0x90);
    out.insert(out.end(), map.begin(), map.end());
    for (const CutPes& packet : packets) {
        detail::PackHeader(out, packet.pts - 9000);
        detail::Pes(out, 0xE0, packet.stamped, packet.pts, packet.payload.data(), packet.payload.size());
    }
    return out;
}

namespace detail {
inline void TransportPackets(std::vector<uint8_t>& out, uint16_t pid, const std::vector<uint8_t>& data, uint8_t& counter) {
    for (size_t at = 0; at < data.size() || at == 0;) {
        const size_t room = 184;
        const size_t take = std::min(room, data.size() - at);
        uint8_t head[4] = {0x47, static_cast<uint8_t>((at == 0 ? 0x40 : 0) | pid >> 8), static_cast<uint8_t>(pid),
                           static_cast<uint8_t>((take < room ? 0x30 : 0x10) | (counter++ & 0x0F))};
        out.insert(out.end(), head, head + 4);
        if (take < room) {
            // An adaptation field of stuffing fills the last packet.
            const size_t stuffing = room - take;
            out.push_back(static_cast<uint8_t>(stuffing - 1));
            if (stuffing > 1) {
                out.push_back(0x00);
                out.insert(out.end(), stuffing - 2, 0xFF);
            }
        }
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        if (take == 0) break;
    }
}

inline std::vector<uint8_t> Section(std::vector<uint8_t> section) {
    const uint32_t crc = [&] {
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t byte : section) {
            c ^= static_cast<uint32_t>(byte) << 24;
            for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        return c;
    }();
    for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
    section.insert(section.begin(), 0x00);  // the pointer field
    return section;
}
}  // namespace detail

inline std::vector<uint8_t> CutTransportStream(const std::vector<CutPes>& packets, uint8_t streamType) {
    std::vector<uint8_t> out;
    uint8_t patCounter = 0, pmtCounter = 0, videoCounter = 0;
    const std::vector<uint8_t> pat = detail::Section({0x00, 0xB0, 13, 0x00, 0x01, 0xC1, 0, 0, 0x00, 0x01, 0xE1, 0x00});
    const std::vector<uint8_t> pmt = detail::Section(
        {0x02, 0xB0, 18, 0x00, 0x01, 0xC1, 0, 0, 0xE1, 0x01, 0xF0, 0x00, streamType, 0xE1, 0x01, 0xF0, 0x00});
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i % 25 == 0) {
            detail::TransportPackets(out, 0x0000, pat, patCounter);
            detail::TransportPackets(out, 0x0100, pmt, pmtCounter);
        }
        std::vector<uint8_t> pes;
        detail::Pes(pes, 0xE0, packets[i].stamped, packets[i].pts, packets[i].payload.data(), packets[i].payload.size());
        pes[4] = pes[5] = 0;  // unbounded, as transport streams carry video
        detail::TransportPackets(out, 0x0101, pes, videoCounter);
    }
    return out;
}

}  // namespace fixture
