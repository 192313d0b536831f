// The learner's working notes: one header layout shared by every kind of
// frame, filled in step by step as the frames the chain found are read
// (FramingLearner.cpp), then written out as a row (RowFrom) in the
// vocabulary every framing is read by.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>

#include "transcoda/containers/framings/FramingRow.h"

struct Draft {
    uint64_t firstFrame = 0;
    size_t header = 0;        // bytes before a frame's payload (or before its extension)
    size_t trailer = 0;
    size_t align = 1;         // frames padded to a multiple of this
    HeaderField length;
    int64_t lengthAdds = 0;   // a frame's size is the length field plus this
    LengthCounts counts = LengthCounts::Payload;

    bool hasMagic = false;
    uint8_t magicOffset = 0;
    uint8_t magicSize = 0;
    uint8_t magic[4] = {};

    HeaderField extension;    // a byte that sizes an extension after the header
    HeaderField kind;
    std::bitset<256> videoKinds;
    std::map<uint8_t, size_t> ownHeaders;  // picture kinds whose payload begins after a header of their own size
    bool hasSoundKind = false;
    uint8_t soundKind = 0;
    size_t soundSkip = 0;     // bytes every sound block opens with before its samples

    HeaderField clock;
    ClockUnit clockUnit = ClockUnit::None;
    HeaderField date;
    DateForm dateForm = DateForm::None;
    bool dateUndecided = false;  // it reads as a packed date as well as it does as seconds since 1970
    HeaderField subSecond;
    uint32_t subSecondTicks = 0;

    bool FrameAt(const uint8_t* at, size_t& frameSize) const {
        if (hasMagic) {
            for (uint8_t i = 0; i < magicSize; ++i)
                if (at[magicOffset + i] != magic[i]) return false;
        }
        const uint64_t value = length.Read(at);
        if (value > kMaxRecorderFrame) return false;
        const int64_t frame = static_cast<int64_t>(value) + lengthAdds;
        if (frame <= static_cast<int64_t>(header + trailer)) return false;
        frameSize = (static_cast<size_t>(frame) + align - 1) / align * align;
        return true;
    }
    // With the frame's unpadded size (the length plus what it adds).
    bool PayloadOf(const uint8_t* frame, size_t& offset, size_t& size) const {
        const size_t whole = static_cast<size_t>(static_cast<int64_t>(length.Read(frame)) + lengthAdds);
        const size_t extra = extension.present ? frame[extension.offset] : 0;
        if (whole < header + extra + trailer) return false;
        offset = header + extra;
        size = whole - offset - trailer;
        return true;
    }
    uint64_t ClockAt90kHz(const uint8_t* at) const { return ClockFieldsAt90kHz(*this, at); }
    uint64_t DateAt(const uint8_t* at) const { return DateSeconds(dateForm, date, at); }
};

FramingRow RowFrom(const Draft& draft);
