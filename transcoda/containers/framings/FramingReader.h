// Follows a recorder's framing (FramingRow) frame by frame as the file is
// read: each whole frame is handed on with what it carries, its payload
// (nothing of the header, extension or trailer in it), its time, its date,
// its channel and the sound its header names. A frame is handed on once the
// header after it confirms its length (or, with a magic, when no header
// stands inside it). Damage costs the frames it holds:
// - a frame whose length is broken, between two frames that agree, keeps
//   its bytes up to the next frame where the framing has a magic;
// - otherwise the reader searches on to the next place where two frames in
//   a row agree, which also picks the framing up again after a new file
//   header, and passes over a stretch of zeros at the speed of reading it;
// - an index block ends the frames, and a frame cut off by the end of the
//   file is dropped;
// - a whole frame after which nothing reads as a frame, to the end of the
//   file, is the last one (an index or a tail of the recorder's follows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "transcoda/containers/framings/FramingClock.h"
#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/io/CarryBuffer.h"

struct RecorderFrame {
    FrameKind kind;
    const uint8_t* payload;
    size_t size;
    size_t frameBytes;   // the whole frame's, header and trailer

    bool timed;       // `time` is the recorder's clock (90 kHz)
    uint64_t time;
    uint64_t wallClock;  // the date, seconds since 1970; 0 when the header has none
    bool hasChannel;
    uint64_t channel;
    NamedSound sound;    // what the header names of the sound
};

class FramingReader {
public:
    using Sink = std::function<void(const RecorderFrame&)>;
    FramingReader(const FramingRow& row, Sink sink);

    // `room` as a demuxer has it (containers/ElementaryStreams.h).
    void Feed(const uint8_t* data, size_t size, uint8_t* room = nullptr);
    void Finish();
    // Whether zeros fed now would only be passed over: searching (or past
    // the index), every byte held zero, and a header of zeros no frame.
    bool PassesOverZeros() const;
    // Bytes of the whole frames read that carried neither pictures nor sound (data).
    size_t OtherBytes() const { return m_otherBytes; }

private:
    void Parse(bool end);
    bool HeaderAt(size_t at, size_t& frame) const;
    bool HeaderInside(size_t from, size_t to) const;
    bool ResemblesHeader(size_t frame, size_t next) const;
    bool TrailerFits(size_t at, size_t frame) const;
    // Whether zeros run up to `end` and on past it: a stretch of zeros that
    // began inside the frame before (a bad sector), not one that follows it.
    bool ZeroedAcross(size_t end) const;
    // Where the search may go on from `at` without passing a frame's start.
    size_t SearchFrom(size_t at) const;
    // With a magic: where the frame at `at`, whose length is broken, ends
    // (the next header that the one after it confirms); 0 while not known.
    size_t BrokenFrameEnd(size_t at, bool end, bool& given) const;
    // Frames of one recording lie this close in time (90 kHz): ten seconds.
    static constexpr int64_t kNearbyTime = 10 * static_cast<int64_t>(kTimestampClock);
    void Emit(size_t at, size_t frame, bool lengthBroken = false);
    void EmitBytes(const uint8_t* bytes, size_t frame, bool lengthBroken = false);

    FramingRow m_row;
    FramingClock m_clock;
    Sink m_sink;
    uint64_t m_skip;  // the bytes before the first frame
    CarryBuffer m_bytes;  // fed and not yet taken
    size_t m_at = 0;
    bool m_searching = false;  // after damage: looking for two frames that agree
    bool m_ended = false;      // past an index block
    bool m_zeroIsFrame;
    size_t m_otherBytes = 0;
    std::vector<uint8_t> m_last;  // a whole frame nothing readable followed: the last, unless one follows        // whether a header of zeros reads as a frame (no row of ours)
};
