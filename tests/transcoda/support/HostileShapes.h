// Damaged and hostile recordings of any size, written as a stream so that a
// gigabyte never sits in memory: the shapes a recording can take that make a
// careless converter hold, walk or write without bound. Each starts from a
// seed (a short H.264 stream from ffmpeg with a delimiter before each
// picture and two slices a picture) so that the probe finds pictures and the
// conversion really runs into the shape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/transcoda/support/KnownFramingWriter.h"
#include "tests/transcoda/support/ProgramStreamWriter.h"
#include "tests/transcoda/support/StartCodes.h"

namespace hostile {

using Sink = std::function<void(const uint8_t* data, size_t size)>;

// The seed's pictures, each from its delimiter to the next; the first holds
// the parameter sets.
struct Seed {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> secondSlice;  // of the first picture, start code included
};

inline Seed SplitSeed(const std::vector<uint8_t>& video) {
    Seed seed;
    std::vector<size_t> starts;
    int slicesOfFirst = 0;
    for (const test::UnitAt& unit : test::UnitsOf(video)) {
        const int type = video[unit.payload] & 0x1F;
        if (type == 9) starts.push_back(unit.position);
        if ((type == 5 || type == 1) && starts.size() == 1 && ++slicesOfFirst == 2) {
            size_t end = video.size();
            for (const test::UnitAt& next : test::UnitsOf(video))
                if (next.position > unit.position) {
                    end = next.position;
                    break;
                }
            seed.secondSlice.assign(video.begin() + static_cast<std::ptrdiff_t>(unit.position),
                                    video.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    starts.push_back(video.size());
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        seed.pictures.emplace_back(video.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                   video.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    return seed;
}

namespace detail {

// Counts what goes to the sink.
struct Out {
    Sink sink;
    uint64_t written = 0;
    void Put(const uint8_t* data, size_t size) {
        sink(data, size);
        written += size;
    }
    void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }
    // Repeats `unit` until `size` bytes are written in all.
    void RepeatUntil(const std::vector<uint8_t>& unit, uint64_t size) {
        std::vector<uint8_t> block;
        while (block.size() < (1u << 20)) block.insert(block.end(), unit.begin(), unit.end());
        while (written + block.size() <= size) Put(block);
        while (written + unit.size() <= size) Put(unit);
    }
};

// A program stream of the seed's pictures (25 fps) and sound packets made
// by `sound(i, pts)` after picture i (none when it gives an empty vector).
struct ProgramStream {
    explicit ProgramStream(Out& out, uint8_t soundType) : out(out) {
        std::vector<uint8_t> head;
        fixture::detail::PackHeader(head, 0);
        const std::vector<uint8_t> map = fixture::detail::StreamMap(0x1B, soundType);
        head.insert(head.end(), map.begin(), map.end());
        out.Put(head);
    }
    void Video(const std::vector<uint8_t>& picture, uint64_t pts) { Packet(0xE0, true, pts, picture); }
    void Sound(const std::vector<uint8_t>& payload, bool stamped, uint64_t pts) {
        Packet(0xC0, stamped, pts, payload);
    }
    void Packet(uint8_t id, bool stamped, uint64_t pts, const std::vector<uint8_t>& payload) {
        bytes.clear();
        fixture::detail::PackHeader(bytes, pts & ((1ull << 33) - 1));
        for (size_t at = 0; at < payload.size() || at == 0; at += 60000) {
            const size_t size = std::min<size_t>(60000, payload.size() - at);
            fixture::detail::Pes(bytes, id, stamped && at == 0, pts & ((1ull << 33) - 1), payload.data() + at, size);
        }
        out.Put(bytes);
    }
    Out& out;
    std::vector<uint8_t> bytes;
};

// A minimal H.264 sequence and picture parameter set (baseline, no VUI).
struct BitWriter {
    std::vector<uint8_t> bytes{0, 0, 0, 1};
    int used = 8;
    void Bit(int bit) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (bit) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
        ++used;
    }
    void Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
    }
    void Golomb(uint32_t value) {
        const uint32_t coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        Bits(0, length);
        Bits(coded, length + 1);
    }
    std::vector<uint8_t> Finish() {
        Bit(1);
        return bytes;
    }
};

inline std::vector<uint8_t> SequenceParameterSet(uint32_t id, uint32_t widthMbs, uint32_t heightMbs) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(66, 8);
    w.Bits(0, 8);
    w.Bits(30, 8);
    w.Golomb(id);
    w.Golomb(0);  // log2_max_frame_num - 4
    w.Golomb(2);  // picture order count type
    w.Golomb(1);  // reference frames
    w.Bit(0);
    w.Golomb(widthMbs - 1);
    w.Golomb(heightMbs - 1);
    w.Bit(1);  // frames only
    w.Bit(1);
    w.Bit(0);  // no cropping
    w.Bit(0);  // no VUI
    return w.Finish();
}

inline std::vector<uint8_t> PictureParameterSet(uint32_t id, uint32_t spsId) {
    BitWriter w;
    w.Bits(0x68, 8);
    w.Golomb(id);
    w.Golomb(spsId);
    w.Bits(0, 2);
    w.Golomb(0);
    w.Golomb(0);
    w.Golomb(0);
    w.Bits(0, 3);
    w.Golomb(0);  // se(0) codes as ue(0)
    w.Golomb(0);
    w.Golomb(0);
    w.Bits(0, 3);
    return w.Finish();
}

inline std::vector<uint8_t> AdtsFrame(uint8_t payload) {
    // AAC-LC, 48 kHz, stereo, one byte of payload: eight bytes in all.
    return {0xFF, 0xF1, 0x4C, 0x80, 0x01, 0x1F, 0xFC, payload};
}

}  // namespace detail

// The shapes by name.
inline std::vector<std::string> Shapes() {
    return {"no-start-code",     "endless-slices",    "filler-units",       "delimiter-units",
            "tiny-g711-held",    "tiny-g711-between", "tiny-aac-between",   "thousands-of-pids",
            "pes-past-the-end",  "all-zeros",         "sync-over-zeros",    "changing-parameter-sets",
            "jumping-timestamps", "wrapping-timestamps", "sound-10-hours-ahead", "sound-past-the-last-picture",
            "endless-unit-small-packets", "dense-units-behind-a-header", "known-framing-zero-tail",
            "broken-lengths-after-magics", "tiny-start-code-frames"};
}

// Writes shape `name` of about `size` bytes; false for an unknown name.
inline bool WriteShape(const std::string& name, const Seed& seed, uint64_t size, const Sink& sink) {
    detail::Out out{sink};
    const std::vector<uint8_t>& first = seed.pictures.front();
    const uint64_t tick = 3600;  // 25 fps
    auto picture = [&](size_t i) -> const std::vector<uint8_t>& { return seed.pictures[i % seed.pictures.size()]; };
    if (name == "no-start-code") {
        out.Put(first);
        std::vector<uint8_t> noise(1u << 20);
        uint32_t state = 12345;
        for (uint8_t& byte : noise) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(state >> 24) | 0x10;  // never zero: no start code anywhere
        }
        out.RepeatUntil(noise, size);
    } else if (name == "endless-slices") {
        out.Put(first);
        out.RepeatUntil(seed.secondSlice, size);  // one picture's slices, for ever
    } else if (name == "endless-unit-small-packets") {
        // A program stream whose one unit never ends, in PES packets of 20 bytes.
        detail::ProgramStream ps(out, 0x90);
        ps.Video(first, 90000);
        std::vector<uint8_t> packets;
        uint32_t state = 12345;
        while (packets.size() < (1u << 20)) {
            uint8_t payload[20];
            for (uint8_t& byte : payload) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<uint8_t>(state >> 24) | 0x10;  // never zero: no start code anywhere
            }
            fixture::detail::Pes(packets, 0xE0, false, 0, payload, sizeof payload);
        }
        out.RepeatUntil(packets, size);
    } else if (name == "dense-units-behind-a-header") {
        // A header, a picture, then a delimiter and a tiny slice every 14
        // bytes: start codes everywhere for a recorder's framing to be sought in.
        const std::string header = "RECORDER HEADER";
        out.Put(reinterpret_cast<const uint8_t*>(header.data()), header.size());
        out.Put(first);
        out.RepeatUntil({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03}, size);
    } else if (name == "known-framing-zero-tail") {
        // A recorder's file made at full size: its frames, then zeros to the end.
        std::vector<test::RecorderPayload> frames;
        for (size_t i = 0; i < seed.pictures.size(); ++i)
            frames.push_back({true, picture(i), static_cast<double>(i) * 0.04, i == 0});
        test::KnownFramingCase known;
        out.Put(test::KnownFramingWriter(known).Write(frames));
        out.RepeatUntil(std::vector<uint8_t>(1u << 20, 0), size);
    } else if (name == "broken-lengths-after-magics") {
        // One good frame, then a magic and a kind every 200 bytes whose
        // length runs far past the file: each a frame to keep up to the next.
        std::vector<test::RecorderPayload> frames = {{true, first, 0, true}};
        test::KnownFramingCase known;
        out.Put(test::KnownFramingWriter(known).Write(frames));
        std::vector<uint8_t> broken(200, 0x5A);
        const uint8_t header[] = {'D', 'H', 'A', 'V', 0xFD, 0, 0, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
        std::copy(header, header + sizeof header, broken.begin());
        out.RepeatUntil(broken, size);
    } else if (name == "tiny-start-code-frames") {
        // Frames that begin as start codes, each a few bytes of a picture.
        out.Put({0, 0, 1, 0xFC, 2, 25, 8, 6, 0, 0, 0, 0});
        const uint32_t length = static_cast<uint32_t>(first.size());
        out.Put({static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16), 0});
        out.Put(first);
        out.RepeatUntil({0, 0, 1, 0xFD, 6, 0, 0, 0, 0, 0, 1, 0x41, 0x9A, 0x02}, size);
    } else if (name == "filler-units") {
        out.Put(first);
        std::vector<uint8_t> filler = {0, 0, 0, 1, 0x0C};
        filler.insert(filler.end(), 200, 0xFF);
        filler.push_back(0x80);
        out.RepeatUntil(filler, size);
    } else if (name == "delimiter-units") {
        out.Put(first);
        out.RepeatUntil({0, 0, 0, 1, 0x09, 0xF0}, size);
    } else if (name == "tiny-g711-held" || name == "tiny-g711-between" || name == "tiny-aac-between") {
        const bool aac = name == "tiny-aac-between";
        detail::ProgramStream ps(out, aac ? 0x0F : 0x90);
        const bool held = name == "tiny-g711-held";
        const std::vector<uint8_t> frame = aac ? detail::AdtsFrame(0x21) : std::vector<uint8_t>{0xD5};
        // Held: sound only, then the pictures at the end; between: 20,000 frames between pictures.
        const uint64_t reserve = held ? 4 * first.size() + 4096 : 0;
        uint64_t pts = 90000;
        for (size_t i = 0; out.written + reserve < size; ++i) {
            if (!held) ps.Video(picture(i), 90000 + i * tick);
            for (int j = 0; j < 20000 && out.written + reserve < size; ++j, pts += aac ? 1920 : 11) ps.Sound(frame, true, pts);
        }
        for (size_t i = 0; held && i < 3; ++i) ps.Video(picture(i), 90000 + i * tick);
    } else if (name == "thousands-of-pids") {
        // Transport packets on 8,000 PIDs, each starting a PES; the seed's video on one of them first.
        std::vector<uint8_t> packet(188, 0xFF);
        uint8_t counter = 0;
        auto put = [&](uint16_t pid, const uint8_t* payload, size_t n, bool start) {
            packet.assign(188, 0xFF);
            packet[0] = 0x47;
            packet[1] = static_cast<uint8_t>((start ? 0x40 : 0) | (pid >> 8));
            packet[2] = static_cast<uint8_t>(pid);
            packet[3] = static_cast<uint8_t>(0x10 | (counter++ & 0x0F));
            std::copy(payload, payload + std::min<size_t>(n, 184), packet.begin() + 4);
            out.Put(packet);
        };
        std::vector<uint8_t> pes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5};
        fixture::detail::Put33(pes, 2, 90000);
        for (size_t i = 0; i < seed.pictures.size(); ++i) pes.insert(pes.end(), picture(i).begin(), picture(i).end());
        for (size_t at = 0; at < pes.size(); at += 184) put(0x100, pes.data() + at, pes.size() - at, at == 0);
        const uint8_t other[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0, 0, 0, 1, 0x65, 0x88};
        for (uint32_t i = 0; out.written + 188 <= size; ++i) put(static_cast<uint16_t>(0x200 + i % 8000), other, sizeof other, true);
    } else if (name == "pes-past-the-end") {
        // Every PES says it is 65,535 bytes long and holds a picture of a few hundred.
        detail::ProgramStream ps(out, 0x90);
        for (size_t i = 0; out.written < size; ++i) {
            ps.bytes.clear();
            fixture::detail::PackHeader(ps.bytes, i * tick);
            fixture::detail::Pes(ps.bytes, 0xE0, true, 90000 + i * tick, picture(i).data(), picture(i).size());
            ps.bytes[14 + 4] = 0xFF;
            ps.bytes[14 + 5] = 0xFF;
            out.Put(ps.bytes);
        }
    } else if (name == "all-zeros") {
        out.RepeatUntil(std::vector<uint8_t>(4096, 0), size);
    } else if (name == "sync-over-zeros") {
        std::vector<uint8_t> packet(188, 0);
        packet[0] = 0x47;
        out.RepeatUntil(packet, size);
    } else if (name == "changing-parameter-sets") {
        for (uint32_t i = 0; out.written < size; ++i) {
            out.Put(picture(i));
            for (uint32_t j = 0; j < 50; ++j) {
                const uint32_t k = i * 50 + j;
                out.Put(detail::SequenceParameterSet(1 + k % 31, 1 + k % 120, 1 + k % 68));
                out.Put(detail::PictureParameterSet(1 + k % 255, 1 + k % 31));
            }
        }
    } else if (name == "jumping-timestamps" || name == "wrapping-timestamps") {
        detail::ProgramStream ps(out, 0x90);
        const bool jumping = name == "jumping-timestamps";
        const uint64_t start = jumping ? 90000 : (1ull << 33) - 200 * tick;
        for (size_t i = 0; out.written < size; ++i) {
            // Jumping: every other picture 50 s ahead, its neighbours where they belong.
            const uint64_t jump = jumping && i % 2 == 1 ? 50 * 90000 : 0;
            ps.Video(picture(i), start + i * tick + jump);
            ps.Sound(std::vector<uint8_t>(320, 0xD5), true, start + i * tick);
        }
    } else if (name == "sound-10-hours-ahead" || name == "sound-past-the-last-picture") {
        detail::ProgramStream ps(out, 0x90);
        const bool ahead = name == "sound-10-hours-ahead";
        const std::vector<uint8_t> sound(320, 0xD5);  // 40 ms of A-law
        if (ahead) {
            for (size_t i = 0; out.written < size; ++i) {
                ps.Video(picture(i), 90000 + i * tick);
                ps.Sound(sound, true, 90000 + 10ull * 3600 * 90000 + i * tick);
            }
        } else {
            // Pictures and sound for the first half, then after a 5 s gap sound alone to the end.
            size_t i = 0;
            for (; out.written < size / 2; ++i) {
                ps.Video(picture(i), 90000 + i * tick);
                ps.Sound(sound, true, 90000 + i * tick);
            }
            for (uint64_t pts = 90000 + i * tick + 5 * 90000; out.written < size; pts += tick) ps.Sound(sound, true, pts);
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace hostile
