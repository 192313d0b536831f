// Follows a recorder's framing (FrameLayout) frame by frame as the file is
// read: each whole frame is handed on with its kind, its payload (nothing
// of the header or trailer in it) and its header's times. A frame is handed
// on once the header after it confirms its length (or, with a magic, when
// no header stands inside it); a frame whose length or magic is broken is
// skipped to the next place where two frames in a row agree, which also
// picks the framing up again after a new file header. A frame cut off by
// the end of the file is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "transcoda/containers/FrameLayout.h"
#include "transcoda/io/CarryBuffer.h"

struct RecorderFrame {
    FrameKind kind;
    const uint8_t* payload;
    size_t size;
    bool timed;       // `time` is the recorder's clock (90 kHz)
    uint64_t time;
    uint64_t wallClock;  // seconds since 1970, 0 when the header has none
};

class RecorderFrameReader {
public:
    using Sink = std::function<void(const RecorderFrame&)>;
    RecorderFrameReader(const FrameLayout& layout, Sink sink);

    void Feed(const uint8_t* data, size_t size);
    void Finish();

private:
    void Parse(bool end);
    bool HeaderAt(size_t at, size_t& frame) const;
    bool HeaderInside(size_t from, size_t to) const;
    bool ResemblesHeader(size_t frame, size_t next) const;
    // Frames of one recording lie this close in time (90 kHz): ten seconds.
    static constexpr int64_t kNearbyTime = 10 * 90000;
    void Emit(size_t at, size_t frame);

    FrameLayout m_layout;
    Sink m_sink;
    uint64_t m_skip;  // the bytes before the first frame
    CarryBuffer m_bytes;  // fed and not yet taken
    size_t m_at = 0;
    bool m_searching = false;  // after damage: looking for two frames that agree
};
