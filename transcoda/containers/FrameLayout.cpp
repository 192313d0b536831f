/*
 * Applies a learnt layout to one frame at a time: how long it is, where its payload lies, when it
 * was taken and what it holds. FrameAt goes first on a position in the stream; its size then feeds
 * PayloadOf, and KindOf builds on that. None of them knows where the buffer ends, so the caller
 * must have the whole header in memory before any call.
 */
#include "transcoda/containers/FrameLayout.h"

#include <cstring>

#include "transcoda/io/StartCodes.h"

bool FrameLayout::FrameAt(const uint8_t* at, size_t& frameSize) const {
    if (hasMagic && std::memcmp(at + magicOffset, magic, magicSize) != 0) return false;
    const uint64_t value = length.Read(at);
    // Bounded before the cast, so that a wide field cannot turn negative or overflow once
    // lengthAdds joins it.
    if (value > kMaxRecorderFrame) return false;
    const int64_t frame = static_cast<int64_t>(value) + lengthAdds;
    // At least one byte must remain beyond header and trailer: with 16 and 4, a frame of 20 is
    // refused and 21 accepted. A walk that adds frameSize therefore moves forward at each step.
    if (frame <= static_cast<int64_t>(header + trailer)) return false;
    frameSize = static_cast<size_t>(frame);
    return true;
}

bool FrameLayout::PayloadOf(const uint8_t* frame, size_t frameSize, size_t& offset, size_t& size) const {
    // The byte's value is the extension's size, 0 in frames without one. Header 16, extension 8,
    // trailer 4 and a frame of 100 give offset 24, size 72.
    const size_t extra = extension.present ? frame[extension.offset] : 0;
    if (frameSize < header + extra + trailer) return false;
    offset = header + extra;
    size = frameSize - offset - trailer;
    return true;
}

uint64_t FrameLayout::ClockAt90kHz(const uint8_t* header) const {
    uint64_t time = 0;
    if (clockUnit == ClockUnit::WallClock) {
        // Seconds and their part: the sub-second field is checked to stay
        // below a second when learnt, but a damaged one may not.
        const uint64_t part = subSecond.Read(header) % subSecondTicks;
        time = wallClock.Read(header) * 90000 + part * 90000 / subSecondTicks;
    } else {
        const uint64_t ticks = clock.Read(header);
        time = ticks;
        if (clockUnit == ClockUnit::Milliseconds) time = ticks * 90;
        // Divided before multiplying, so large 64-bit counts do not overflow: 1234567 us gives
        // 12345 * 9 + 67 * 9 / 100 = 111111 ticks.
        if (clockUnit == ClockUnit::Microseconds) time = ticks / 100 * 9 + ticks % 100 * 9 / 100;
    }
    // Wraps about every 26.5 hours, so two times must be compared modulo 33 bits, not by plain
    // subtraction.
    return time & ((1ull << 33) - 1);
}

FrameKind KindOf(const FrameLayout& layout, const uint8_t* frame, size_t frameSize) {
    size_t offset = 0, size = 0;
    if (!layout.PayloadOf(frame, frameSize, offset, size)) return FrameKind::Other;
    const bool startCode = BeginsWithStartCode(frame + offset, size);
    if (layout.kind.present) {
        const uint8_t kind = frame[layout.kind.offset];
        // The kind byte alone is not enough: a picture kind without a start code becomes Other,
        // never Sound.
        if (layout.videoKinds.test(kind)) return startCode ? FrameKind::Video : FrameKind::Other;
        return kind == layout.soundKind ? FrameKind::Sound : FrameKind::Other;
    }
    return startCode ? FrameKind::Video : FrameKind::Sound;
}

std::string DescribeFrameLayout(const FrameLayout& layout) {
    std::string words = std::to_string(layout.header) + "-byte header";
    if (layout.hasMagic) {
        // Only a magic of other than four bytes has its size named.
        if (layout.magicSize != 4) words += ", " + std::to_string(layout.magicSize) + "-byte";
        words += std::string(layout.magicSize != 4 ? " " : ", ") + "magic at " + std::to_string(layout.magicOffset);
    }
    // Without a trailer, a length of the whole frame is one of header and payload.
    const char* counts = layout.counts == LengthCounts::Payload ? "payload"
                         : layout.counts == LengthCounts::HeaderAndPayload || layout.trailer == 0 ? "header and payload"
                                                                                                 : "whole frame";
    const HeaderField& length = layout.length;
    const std::string width = std::to_string(length.width * 8) + "-bit" + (length.width == 1 ? "" : length.bigEndian ? " BE" : " LE");
    words += ", length at " + std::to_string(length.offset) + " (" + width + ", " + counts + ")";
    if (layout.kind.present) words += ", kind at " + std::to_string(layout.kind.offset);
    if (layout.extension.present) words += ", picture extension sized at " + std::to_string(layout.extension.offset);
    if (layout.clockUnit == ClockUnit::WallClock) {
        words += ", time at " + std::to_string(layout.wallClock.offset) + " (s) and " +
                 std::to_string(layout.subSecond.offset) + (layout.subSecondTicks == 1000 ? " (ms)" : " (us)");
    } else if (layout.clock.present) {
        const char* unit = layout.clockUnit == ClockUnit::Milliseconds ? "ms"
                           : layout.clockUnit == ClockUnit::Ticks90kHz ? "90 kHz" : "us";
        words += ", time at " + std::to_string(layout.clock.offset) + " (" + unit + ")";
    }
    if (layout.wallClock.present) words += ", date at " + std::to_string(layout.wallClock.offset);
    if (layout.trailer > 0) words += ", " + std::to_string(layout.trailer) + "-byte trailer";
    return words;
}
