// A recorder's own framing: every picture, and every block of sound, in a
// frame of its own, with a header that says how long the frame is (and often
// what it holds and when it was taken), sometimes a trailer after it. The
// layout is learnt from the bytes, as a careful carver does: frame starts
// chained by a length field that lands exactly on the next frame, many frames
// in a row, anchored on a frame whose payload begins with an Annex-B start
// code (a picture). The rest of the header is then read against the chained
// frames: a magic (bytes that never change), a kind (a byte that tells the
// pictures from the rest), an extension some frames carry, a clock (a field
// that grows with the frames), a wall-clock time. Nothing here reads the
// codecs inside the payloads.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "transcoda/formats/VideoFormat.h"

// A field of the header: `width` bytes at `offset`, in either byte order.
struct HeaderField {
    bool present = false;
    uint8_t offset = 0;
    uint8_t width = 0;
    bool bigEndian = false;

    uint64_t Read(const uint8_t* header) const {
        const uint8_t* at = header + offset;
        // Lengths are read for every frame of the framing search: the usual widths spelt out.
        if (width == 4) {
            const uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
            return bigEndian ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
        }
        if (width == 2) return bigEndian ? static_cast<uint32_t>(at[0]) << 8 | at[1] : static_cast<uint32_t>(at[1]) << 8 | at[0];
        uint64_t value = 0;
        for (uint8_t i = 0; i < width; ++i) value = value << 8 | at[bigEndian ? i : width - 1 - i];
        return value;
    }
};

// What the length field counts.
enum class LengthCounts { Payload, HeaderAndPayload, WholeFrame };
// The unit of the recorder's clock; WallClock: the wall clock's seconds and
// a field of the milliseconds or microseconds within them.
enum class ClockUnit { None, Milliseconds, Ticks90kHz, Microseconds, WallClock };

struct FrameLayout {
    bool found = false;
    uint64_t firstFrame = 0;  // where the first frame begins in the file
    size_t header = 0;        // bytes before a frame's payload (or before its extension)
    size_t trailer = 0;       // bytes after it
    HeaderField length;
    int64_t lengthAdds = 0;   // a frame's size is the length field plus this
    LengthCounts counts = LengthCounts::Payload;

    bool hasMagic = false;    // two to four bytes that stand in every header
    uint8_t magicOffset = 0;
    uint8_t magicSize = 0;
    uint8_t magic[4] = {};

    // A byte that gives the size of an extension between the header and the
    // payload, which some frames carry (a picture's width, height and rate).
    HeaderField extension;

    HeaderField kind;              // a byte that tells pictures from sound (and others)
    std::bitset<256> videoKinds;   // its values for pictures (key and other pictures may differ)
    uint8_t soundKind = 0;

    HeaderField clock;        // when each frame was taken
    ClockUnit clockUnit = ClockUnit::None;

    HeaderField wallClock;    // seconds since 1970, as the recorder's clock says
    HeaderField subSecond;    // with ClockUnit::WallClock: the part of a second
    uint32_t subSecondTicks = 0;  // 1000 (ms) or 1000000 (us)

    // The size of the frame whose header is at `at`, and whether its header
    // is one (magic, a length that leaves room for header and trailer).
    bool FrameAt(const uint8_t* at, size_t& frameSize) const;
    // Where a whole frame's payload begins and how long it is; false when
    // its extension leaves no room.
    bool PayloadOf(const uint8_t* frame, size_t frameSize, size_t& offset, size_t& size) const;
    // Whether the headers say when each frame was taken, and when, as
    // 90 kHz MPEG time (33 bits).
    bool Timed() const { return clockUnit != ClockUnit::None; }
    uint64_t ClockAt90kHz(const uint8_t* header) const;
};

// A frame of the recorder's by what it holds: a picture's payload begins
// with an Annex-B start code; sound and anything else (an index, metadata)
// are told apart by the kind field where the header has one.
enum class FrameKind { Video, Sound, Other };
FrameKind KindOf(const FrameLayout& layout, const uint8_t* frame, size_t frameSize);

// Whether the bytes after a start code begin a unit of the recording's
// video (the caller knows the codec; a header's own bytes may read 00 00 01).
using VideoUnitCheck = std::function<bool(const uint8_t* unit, size_t size)>;

// Learns the framing from the first bytes of a recording; `found` is false
// when the bytes are not framed so (FrameLayoutLearner.cpp).
FrameLayout LearnFrameLayout(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit);

// The layout in words: "16-byte header, magic at 0, length at 8 (32-bit LE,
// payload), time at 12 (ms)".
std::string DescribeFrameLayout(const FrameLayout& layout);

// The largest frame a recording may hold: a picture's limit and its framing.
constexpr size_t kMaxRecorderFrame = kLargestPicture;
