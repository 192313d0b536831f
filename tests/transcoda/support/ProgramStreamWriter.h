// A small test-side program stream writer, for what ffmpeg's muxers cannot
// write but recorders do: G.711 sound in a program stream, declared in the
// program stream map with the stream types recorders use (0x90 A-law, 0x91
// mu-law). Pictures (split at their access unit delimiters) and sound are
// put in PES packets in timestamp order, each behind a pack header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <climits>
#include <vector>

#include "tests/transcoda/support/StartCodes.h"

namespace fixture {

struct ProgramStreamInput {
    std::vector<uint8_t> video;  // Annex-B, an access unit delimiter before each picture, no B pictures
    uint8_t videoStreamType;     // 0x1B H.264, 0x24 H.265
    bool hevc;
    uint32_t frameTicks;         // 90 kHz ticks a picture
    std::vector<uint8_t> sound;  // G.711 bytes, 8 kHz mono
    uint8_t soundStreamType;     // 0x90 A-law, 0x91 mu-law
    int64_t soundStartTicks;     // when the sound starts, from the first picture
    size_t soundPacketBytes;     // sound bytes a PES packet
    uint64_t firstTicks = 90000;  // the first picture's time (wrapped to 33 bits)
    // From this picture on, every time (pictures and sound) jumps by `jumpTicks`.
    size_t jumpAtPicture = SIZE_MAX;
    int64_t jumpTicks = 0;
    // Sound bytes in [from, to) are left out, as a recorder that drops sound does.
    size_t soundGapFrom = 0, soundGapTo = 0;
};

namespace detail {

inline void Put33(std::vector<uint8_t>& out, uint8_t prefix, uint64_t ts) {
    out.push_back(static_cast<uint8_t>(prefix << 4 | ((ts >> 29) & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 22));
    out.push_back(static_cast<uint8_t>(((ts >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 7));
    out.push_back(static_cast<uint8_t>(((ts << 1) & 0xFE) | 1));
}

inline void PackHeader(std::vector<uint8_t>& out, uint64_t scr) {
    const uint8_t header[] = {0, 0, 1, 0xBA,
                              static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
                              static_cast<uint8_t>(scr >> 20),
                              static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
                              static_cast<uint8_t>(scr >> 5),
                              static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04),
                              0x01, 0x01, 0x89, 0xC3, 0xF8};  // no SCR extension, 10 Mbit/s, no stuffing
    out.insert(out.end(), header, header + sizeof header);
}

inline void Pes(std::vector<uint8_t>& out, uint8_t streamId, bool stamped, uint64_t pts, const uint8_t* data, size_t size) {
    const size_t length = 3 + (stamped ? 5 : 0) + size;
    const uint8_t head[] = {0, 0, 1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x80,
                            static_cast<uint8_t>(stamped ? 0x80 : 0x00), static_cast<uint8_t>(stamped ? 5 : 0)};
    out.insert(out.end(), head, head + sizeof head);
    if (stamped) Put33(out, 2, pts);
    out.insert(out.end(), data, data + size);
}

inline std::vector<uint8_t> StreamMap(uint8_t videoType, uint8_t soundType) {
    std::vector<uint8_t> map = {0, 0, 1, 0xBC, 0, 0, 0x80, 0x01, 0, 0, 0, 8,
                                videoType, 0xE0, 0, 0, soundType, 0xC0, 0, 0};
    map.insert(map.end(), 4, 0);  // CRC, not checked by readers of program streams
    map[5] = static_cast<uint8_t>(map.size() - 6);
    return map;
}

}  // namespace detail

inline std::vector<uint8_t> WriteProgramStream(const ProgramStreamInput& in) {
    // Pictures begin at their delimiters.
    std::vector<size_t> starts;
    for (const test::UnitAt& unit : test::UnitsOf(in.video)) {
        const uint8_t header = in.video[unit.payload];
        const bool delimiter = in.hevc ? ((header >> 1) & 0x3F) == 35 : (header & 0x1F) == 9;
        if (delimiter) starts.push_back(unit.position);
    }
    starts.push_back(in.video.size());
    // Packets are ordered by their time before any jump; the times written may jump and wrap.
    const int64_t jumpFrom = in.jumpAtPicture == SIZE_MAX ? INT64_MAX : static_cast<int64_t>(in.jumpAtPicture * in.frameTicks);
    auto written = [&](int64_t t) {
        return static_cast<uint64_t>(static_cast<int64_t>(in.firstTicks) + t + (t >= jumpFrom ? in.jumpTicks : 0)) &
               ((1ull << 33) - 1);
    };
    struct Packet {
        int64_t time;  // from the first picture
        bool video;
        size_t begin, end;
    };
    std::vector<Packet> packets;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        packets.push_back({static_cast<int64_t>(i * in.frameTicks), true, starts[i], starts[i + 1]});
    for (size_t at = 0; at < in.sound.size(); at += in.soundPacketBytes) {
        if (at >= in.soundGapFrom && at < in.soundGapTo) continue;
        const int64_t time = in.soundStartTicks + static_cast<int64_t>(at * 90000 / 8000);
        packets.push_back({time, false, at, std::min(at + in.soundPacketBytes, in.sound.size())});
    }
    std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.time < b.time; });

    std::vector<uint8_t> out;
    detail::PackHeader(out, written(-9000));
    const std::vector<uint8_t> map = detail::StreamMap(in.videoStreamType, in.soundStreamType);
    out.insert(out.end(), map.begin(), map.end());
    for (const Packet& packet : packets) {
        const std::vector<uint8_t>& bytes = packet.video ? in.video : in.sound;
        for (size_t at = packet.begin; at < packet.end; at += 60000) {
            detail::PackHeader(out, written(packet.time - 9000));
            const size_t size = std::min<size_t>(60000, packet.end - at);
            detail::Pes(out, packet.video ? 0xE0 : 0xC0, at == packet.begin, written(packet.time), bytes.data() + at, size);
        }
    }
    const uint8_t end[] = {0, 0, 1, 0xB9};
    out.insert(out.end(), end, end + 4);
    return out;
}

}  // namespace fixture
