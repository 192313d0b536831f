// A test-side writer of recorders' own framings: every picture and every
// block of sound in a frame of its own, with a header whose fields (magic,
// length, kind, clock, wall-clock time, a counter) stand where a table of
// framings says, and optionally a trailer (a magic and the length again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transcoda/formats/CivilTime.h"

namespace test {

constexpr uint32_t kWallClockStart = 1700000000;  // 2023-11-14 22:13:20 UTC

struct RecorderFraming {
    enum class Counts { Payload, HeaderAndPayload, WholeFrame };
    enum class Clock { None, Milliseconds, Ticks90kHz, Microseconds };
    // A header field, for headers laid out field by field (`order`).
    enum class Field {
        Magic,          // "KTRF"
        Length,         // `lengthBytes` wide
        Length16,       // the length's low 16 bits again, little-endian
        Kind,           // one byte: 1 a picture, 2 sound
        Zero,           // one byte of padding
        Counter,        // a 16-bit frame counter
        Clock,          // the recorder's clock in `clock`'s unit
        WallSeconds,    // seconds since 1970
        WallMilliseconds,  // 16 bits: the milliseconds within that second
        ExtensionSize,  // one byte: the bytes of the picture-only extension after the header
        PackedDate,     // the wall clock as a packed word: seconds, minutes, hours, day, month, year less 2000
        Milliseconds16, // a 16-bit millisecond counter that wraps
    };
    bool magic = true;
    bool magicAfterLength = false;  // the length opens the header, the magic follows
    int lengthBytes = 4;            // 2 or 4
    bool bigEndian = false;
    Counts counts = Counts::Payload;
    bool trailer = false;           // "TRLR" and the frame's length after every payload
    bool trailerRepeatsMagic = false;  // the trailer is "KTRF" and the length instead
    Clock clock = Clock::Milliseconds;
    bool wallClock = false;         // seconds since 1970 beside the clock
    uint64_t wallClockStart = kWallClockStart;  // the wall clock at the recorder clock's second 0
    bool kindByPictureType = false; // the kind tells key pictures (3) from other pictures (1) and sound (2)
    // The header's fields in order; empty for the classic layout: magic,
    // length (or the two swapped), kind and a zero, counter, clock, wall clock.
    std::vector<Field> order;
    size_t pictureExtension = 0;    // bytes after a picture's header (width, height, rate), with ExtensionSize
    size_t align = 1;               // each frame padded with zeros to a multiple of this
    size_t dataEvery = 0;           // a frame of the recorder's data (kind 4, no media) after every this many pictures
};

// A frame's content and when it was taken.
struct RecorderPayload {
    bool picture;
    std::vector<uint8_t> bytes;
    double seconds;  // on the recorder's clock
    bool key = false;  // a picture that begins a group (its kind may differ, as recorders mark them)
};

class RecorderFrameWriter {
public:
    explicit RecorderFrameWriter(const RecorderFraming& framing) : m_f(framing) {}

    // Where the field after each stands in the header, for the probe's words.
    size_t HeaderBytes() const {
        size_t size = 0;
        for (const Field field : Order()) size += Width(field);
        return size;
    }
    size_t LengthAt() const { return Offset(Field::Length); }
    size_t ClockAt() const { return Offset(Field::Clock); }
    size_t MagicAt() const { return Offset(Field::Magic); }
    bool HasMagic() const { return Has(Field::Magic); }
    bool HasWallClock() const { return Has(Field::WallSeconds); }
    bool HasClock() const { return Has(Field::Clock); }
    bool HasWallMilliseconds() const { return Has(Field::WallMilliseconds); }
    bool HasPackedDate() const { return Has(Field::PackedDate); }
    bool HasKind() const { return Has(Field::Kind); }
    size_t KindAt() const { return Offset(Field::Kind); }
    size_t WallClockAt() const { return Offset(Field::WallSeconds); }
    size_t WallMillisecondsAt() const { return Offset(Field::WallMilliseconds); }

    std::vector<uint8_t> Frame(const RecorderPayload& payload, uint32_t counter, bool data = false) const {
        using Field = RecorderFraming::Field;
        const std::vector<Field> order = Order();
        const size_t header = HeaderBytes();
        const size_t extension = payload.picture ? m_f.pictureExtension : 0;
        const size_t trailer = m_f.trailer ? 8 : 0;
        uint64_t length = extension + payload.bytes.size();
        if (m_f.counts != RecorderFraming::Counts::Payload) length += header;
        if (m_f.counts == RecorderFraming::Counts::WholeFrame) length += trailer;
        std::vector<uint8_t> out(header, 0);
        const uint64_t milliseconds = static_cast<uint64_t>(payload.seconds * 1000 + 0.5);
        size_t at = 0;
        for (const Field field : order) {
            const size_t width = Width(field);
            switch (field) {
                case Field::Magic: Put(out, at, 0x4B545246, 4, true); break;  // "KTRF"
                case Field::Length: Put(out, at, length, width, m_f.bigEndian); break;
                case Field::Length16: Put(out, at, length & 0xFFFF, 2, false); break;
                case Field::Kind:
                    out[at] = data ? 0x04 : !payload.picture ? 0x02 : m_f.kindByPictureType && payload.key ? 0x03 : 0x01;
                    break;
                case Field::Zero: break;
                case Field::Counter: Put(out, at, counter, 2, false); break;
                case Field::Clock: {
                    const double ticks = m_f.clock == RecorderFraming::Clock::Milliseconds ? 1e3
                                         : m_f.clock == RecorderFraming::Clock::Ticks90kHz ? 9e4 : 1e6;
                    const uint64_t base = 1234567;  // the recorder's clock runs from wherever it was
                    Put(out, at, base + static_cast<uint64_t>(payload.seconds * ticks + 0.5), width, m_f.bigEndian);
                    break;
                }
                case Field::WallSeconds: Put(out, at, m_f.wallClockStart + milliseconds / 1000, 4, m_f.bigEndian); break;
                case Field::WallMilliseconds: Put(out, at, milliseconds % 1000, 2, m_f.bigEndian); break;
                case Field::ExtensionSize: out[at] = static_cast<uint8_t>(extension); break;
                case Field::PackedDate: Put(out, at, PackedDate(m_f.wallClockStart + milliseconds / 1000), 4, m_f.bigEndian); break;
                case Field::Milliseconds16: Put(out, at, (61000 + milliseconds) & 0xFFFF, 2, m_f.bigEndian); break;
            }
            at += width;
        }
        // The picture-only extension: width, height and rate, 16 bits each.
        const uint16_t described[] = {176, 144, 25};
        for (size_t i = 0; i < extension; ++i) out.push_back(static_cast<uint8_t>(described[i / 2 % 3] >> (8 * (i % 2))));
        out.insert(out.end(), payload.bytes.begin(), payload.bytes.end());
        if (m_f.trailer) {
            const size_t end = out.size();
            out.resize(end + 8);
            Put(out, end, m_f.trailerRepeatsMagic ? 0x4B545246 : 0x54524C52, 4, true);  // "KTRF" or "TRLR"
            Put(out, end + 4, length, 4, false);
        }
        out.resize((out.size() + m_f.align - 1) / m_f.align * m_f.align, 0);
        return out;
    }

    // Seconds, minutes, hours, day, month and year less 2000 in bit-fields of one word.
    static uint32_t PackedDate(uint64_t seconds) {
        const CivilTime t = CivilFromSeconds(seconds);
        return static_cast<uint32_t>(t.second | t.minute << 6 | t.hour << 12 | t.day << 17 | t.month << 22 |
                                     static_cast<uint32_t>(t.year - 2000) << 26);
    }

    std::vector<uint8_t> Write(const std::vector<RecorderPayload>& payloads) const {
        std::vector<uint8_t> out;
        uint32_t counter = 0;
        size_t pictures = 0;
        for (const RecorderPayload& payload : payloads) {
            const std::vector<uint8_t> frame = Frame(payload, counter++);
            out.insert(out.end(), frame.begin(), frame.end());
            if (m_f.dataEvery == 0 || !payload.picture || ++pictures % m_f.dataEvery != 0) continue;
            // A frame of the recorder's own: a few bytes of text, no media.
            const std::string text = "motion zone 3 armed, frame " + std::to_string(pictures);
            const std::vector<uint8_t> data = Frame({false, std::vector<uint8_t>(text.begin(), text.end()), payload.seconds}, counter++, true);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }

private:
    using Field = RecorderFraming::Field;
    std::vector<Field> Order() const {
        if (!m_f.order.empty()) return m_f.order;
        std::vector<Field> order;
        if (m_f.magic && !m_f.magicAfterLength) order.push_back(Field::Magic);
        order.push_back(Field::Length);
        if (m_f.magic && m_f.magicAfterLength) order.push_back(Field::Magic);
        order.insert(order.end(), {Field::Kind, Field::Zero, Field::Counter});
        if (m_f.clock != RecorderFraming::Clock::None) order.push_back(Field::Clock);
        if (m_f.wallClock) order.push_back(Field::WallSeconds);
        return order;
    }
    size_t Width(Field field) const {
        switch (field) {
            case Field::Magic: case Field::WallSeconds: case Field::PackedDate: return 4;
            case Field::Length: return static_cast<size_t>(m_f.lengthBytes);
            case Field::Length16: case Field::Counter: case Field::WallMilliseconds: case Field::Milliseconds16: return 2;
            case Field::Clock: return m_f.clock == RecorderFraming::Clock::Microseconds ? 8 : 4;
            default: return 1;
        }
    }
    // Where `wanted` stands in the header (its first occurrence), or 0.
    size_t Offset(Field wanted) const {
        size_t at = 0;
        for (const Field field : Order()) {
            if (field == wanted) return at;
            at += Width(field);
        }
        return 0;
    }
    bool Has(Field wanted) const {
        for (const Field field : Order())
            if (field == wanted) return true;
        return false;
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
