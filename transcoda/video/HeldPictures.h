// The pictures the clock holds (VideoClock::Holding: a time far from the
// rest, or after a jump) until it knows whether a gap goes before them, and
// the clock itself: where each picture goes, and which pictures left out
// go before it. Bounded: past kMostBytes the held pictures are let go, and
// a gap found later goes where it is found.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "transcoda/formats/Spans.h"
#include "transcoda/video/PresentationOffsets.h"
#include "transcoda/video/VideoTiming.h"

// A picture as the pipeline keeps it: its bytes (units framed) and what the
// writers are told of it.
struct HeldPicture {
    std::vector<uint8_t> bytes;
    bool keyframe = false;
    OrderCount order;
    SlotsByTimes byTimes;  // what its container's timestamps say of where it is shown
};

// What to do with a picture, in this order: let the held pictures go (after
// `leftOutBeforeHeld` pictures left out), put `leftOutBefore` pictures left
// out, then hold the picture or write it.
struct PicturePlace {
    bool releaseHeld = false;
    uint64_t leftOutBeforeHeld = 0;
    uint64_t leftOutBefore = 0;
    bool hold = false;
};

class HeldPictures {
public:
    static constexpr size_t kMostBytes = 32u << 20;

    HeldPictures(uint32_t rate, uint32_t scale) : m_clock(rate, scale) {}

    PicturePlace Place(bool hasTime, uint64_t pts) {
        PicturePlace place;
        place.leftOutBefore = m_clock.Place(hasTime, pts, place.leftOutBeforeHeld);
        place.hold = m_clock.Holding();
        place.releaseHeld =
            place.leftOutBeforeHeld > 0 || (!m_held.empty() && (!place.hold || m_bytes > kMostBytes));
        return place;
    }
    void Hold(const std::vector<Span>& bytes, bool keyframe, const OrderCount& order, const SlotsByTimes& byTimes) {
        m_held.push_back({Flatten(bytes), keyframe, order, byTimes});
        m_bytes += m_held.back().bytes.size();
    }
    // The end of the recording: the pictures left out before the held ones
    // (`beforeHeld`), and those still owed after them.
    uint64_t Finish(uint64_t& beforeHeld) { return m_clock.Finish(beforeHeld); }
    const std::deque<HeldPicture>& Held() const { return m_held; }
    size_t Count() const { return m_held.size(); }
    void Clear() {
        m_held.clear();
        m_bytes = 0;
    }

private:
    VideoClock m_clock;
    std::deque<HeldPicture> m_held;
    size_t m_bytes = 0;
};
