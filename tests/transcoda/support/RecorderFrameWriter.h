// A test-side writer of recorders' own framings: every picture and every
// block of sound in a frame of its own, with a header whose fields (magic,
// length, kind, clock, wall-clock time, a counter) stand where a table of
// framings says, and optionally a trailer (a magic and the length again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct RecorderFraming {
    enum class Counts { Payload, HeaderAndPayload, WholeFrame };
    enum class Clock { None, Milliseconds, Ticks90kHz, Microseconds };
    bool magic = true;
    bool magicAfterLength = false;  // the length opens the header, the magic follows
    int lengthBytes = 4;            // 2 or 4
    bool bigEndian = false;
    Counts counts = Counts::Payload;
    bool trailer = false;           // "TRLR" and the frame's length after every payload
    Clock clock = Clock::Milliseconds;
    bool wallClock = false;         // seconds since 1970 beside the clock
};

// A frame's content and when it was taken.
struct RecorderPayload {
    bool picture;
    std::vector<uint8_t> bytes;
    double seconds;  // on the recorder's clock
};

constexpr uint32_t kWallClockStart = 1700000000;  // 2023-11-14 22:13:20 UTC

class RecorderFrameWriter {
public:
    explicit RecorderFrameWriter(const RecorderFraming& framing) : m_f(framing) {}

    // Where the field after each stands in the header, for the probe's words.
    size_t HeaderBytes() const { return Layout().size; }
    size_t LengthAt() const { return Layout().length; }
    size_t ClockAt() const { return Layout().clock; }

    std::vector<uint8_t> Frame(const RecorderPayload& payload, uint32_t counter) const {
        const Fields at = Layout();
        const size_t trailer = m_f.trailer ? 8 : 0;
        uint64_t length = payload.bytes.size();
        if (m_f.counts != RecorderFraming::Counts::Payload) length += at.size;
        if (m_f.counts == RecorderFraming::Counts::WholeFrame) length += trailer;
        std::vector<uint8_t> out(at.size, 0);
        if (m_f.magic) Put(out, at.magic, 0x4B545246, 4, true);  // "KTRF"
        Put(out, at.length, length, static_cast<size_t>(m_f.lengthBytes), m_f.bigEndian);
        out[at.kind] = payload.picture ? 0x01 : 0x02;
        out[at.kind + 1] = 0x00;
        Put(out, at.counter, counter, 2, false);
        if (at.clock != 0) {
            const double ticks = m_f.clock == RecorderFraming::Clock::Milliseconds ? 1e3
                                 : m_f.clock == RecorderFraming::Clock::Ticks90kHz ? 9e4 : 1e6;
            const uint64_t base = 1234567;  // the recorder's clock runs from wherever it was
            Put(out, at.clock, base + static_cast<uint64_t>(payload.seconds * ticks + 0.5),
                m_f.clock == RecorderFraming::Clock::Microseconds ? 8 : 4, m_f.bigEndian);
        }
        if (at.wall != 0) Put(out, at.wall, kWallClockStart + static_cast<uint64_t>(payload.seconds), 4, m_f.bigEndian);
        out.insert(out.end(), payload.bytes.begin(), payload.bytes.end());
        if (m_f.trailer) {
            const size_t end = out.size();
            out.resize(end + 8);
            Put(out, end, 0x54524C52, 4, true);  // "TRLR"
            Put(out, end + 4, length, 4, false);
        }
        return out;
    }

    std::vector<uint8_t> Write(const std::vector<RecorderPayload>& payloads) const {
        std::vector<uint8_t> out;
        uint32_t counter = 0;
        for (const RecorderPayload& payload : payloads) {
            const std::vector<uint8_t> frame = Frame(payload, counter++);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

private:
    struct Fields {
        size_t magic = 0, length = 0, kind = 0, counter = 0, clock = 0, wall = 0, size = 0;
    };
    Fields Layout() const {
        Fields at;
        size_t next = 0;
        const size_t length = static_cast<size_t>(m_f.lengthBytes);
        if (m_f.magic && !m_f.magicAfterLength) at.magic = next, next += 4;
        at.length = next, next += length;
        if (m_f.magic && m_f.magicAfterLength) at.magic = next, next += 4;
        at.kind = next, next += 2;
        at.counter = next, next += 2;
        if (m_f.clock != RecorderFraming::Clock::None) {
            at.clock = next;
            next += m_f.clock == RecorderFraming::Clock::Microseconds ? 8 : 4;
        }
        if (m_f.wallClock) at.wall = next, next += 4;
        at.size = next;
        return at;
    }
    static void Put(std::vector<uint8_t>& out, size_t at, uint64_t value, size_t width, bool bigEndian) {
        for (size_t i = 0; i < width; ++i) {
            const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
            out[at + (bigEndian ? width - 1 - i : i)] = byte;
        }
    }

    RecorderFraming m_f;
};

}  // namespace test
