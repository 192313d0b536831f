// The video's timing from the container's 90 kHz timestamps: the frame rate
// of a recording, and where a recorder left pictures out. The AVI plays its
// pictures at one constant rate, so a gap of more than one frame interval is
// filled with empty chunks and the AVI lasts as long as the recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "transcoda/formats/Timestamps.h"

// Whether (picture number, timestamp) pairs of pictures in decoding order
// run forward: false when one steps back by less than a second, as the
// presentation times of reordered pictures (B pictures without a DTS) do.
// (A step back of a second or more is a discontinuity.)
bool InDecodingOrder(const std::vector<std::pair<uint64_t, uint64_t>>& stamps);

// From (picture number, timestamp) pairs of the first pictures: the most
// common spacing as rate / scale frames per second (of the times in order,
// when they are reordered). False when there are not two stamped pictures
// with a plausible spacing (1 to 240 fps).
bool EstimateFrameRate(const std::vector<std::pair<uint64_t, uint64_t>>& stamps, uint32_t& rate, uint32_t& scale);

// The same from the average spacing over the whole run, for clocks coarser
// than a picture's spacing (a recorder's milliseconds at 21 fps step by 47
// and 48): a whole number of frames per second, or N * 1000/1001, when the
// average is within a few thousandths of one. Steps of more than twice the
// median (gaps the recorder left) are not counted.
bool EstimateFrameRateOverSpan(const std::vector<std::pair<uint64_t, uint64_t>>& stamps, uint32_t& rate, uint32_t& scale);

// Where a recorder left pictures out, from the pictures' presentation times.
// Pictures come in decoding order; their times wait in a small window until
// they can leave in display order (reordered pictures step back and forth),
// and a gap is measured between pictures as they are displayed. Decoding
// times are never used: a muxer may repeat them or step them back. A time
// more than a second from the latest waits for the next picture: if that
// one does not confirm it, it was a stray and is not used; if it does, it
// is a gap (filled) or a discontinuity (a new start); pictures without a
// time in between wait with it.
//
// Where a gap goes: a time further ahead of the rest than reordering
// explains (a jump) begins a hold. What waits leaves first; the pictures
// from the jump on are held by the caller until the earliest time after the
// jump leaves the window (a picture displayed before the one that jumped
// may still come), and the gap goes before the first held picture: right
// after the last picture before the gap in decoding order. A smaller gap is
// placed as its time leaves the window, a few pictures late. Gaps among the
// last pictures of a reordered stream are not owed at the end: they are
// pictures its encoder never sent, and the video ends with its last picture.
class VideoClock {
public:
    // Jumps longer than this, or backwards by more than a second, are a
    // discontinuity (a new recording, a wrap, a clock set back): the timing
    // starts again there instead of leaving a gap.
    static constexpr int64_t kLongestGap = kLongestKeptGap;
    // Pictures a presentation time may wait for those displayed before it.
    static constexpr size_t kReorderDepth = 8;

    VideoClock(uint32_t rate, uint32_t scale) : m_interval(static_cast<double>(kTimestampClock) * scale / rate) {}
    // The empty pictures to put before the next picture, which has this
    // presentation time (or none), for a caller that holds no pictures.
    uint64_t GapBefore(bool hasTime, uint64_t pts) {
        uint64_t beforeHeld = 0;
        const uint64_t gaps = Place(hasTime, pts, beforeHeld);
        return beforeHeld + gaps;
    }
    // The next picture: the empty pictures to put before the first held
    // picture (`beforeHeld`, when this picture ends the hold) and those to
    // put before this one. While Holding() after it, the caller holds this
    // picture too.
    uint64_t Place(bool hasTime, uint64_t pts, uint64_t& beforeHeld);
    // A time far ahead waits for the next picture (a gap would go before
    // it); one far back cannot leave a gap, and its picture is not held.
    bool Holding() const { return (m_haveSuspect && m_suspectAhead) || m_jumpPending; }
    // The end of the recording: what waits leaves (before the held pictures,
    // if any: `beforeHeld`); the empty pictures still owed at the end.
    uint64_t Finish(uint64_t& beforeHeld);
    uint64_t Finish() {
        uint64_t beforeHeld = 0;
        const uint64_t gaps = Finish(beforeHeld);
        return beforeHeld + gaps;
    }
    uint64_t Restarts() const { return m_restarts; }
    uint64_t Strays() const { return m_strays; }

private:
    bool FarFrom(uint64_t pts, uint64_t reference) const;
    void Take(uint64_t pts);     // a time, with a suspect settled
    uint64_t Release(uint64_t pts);  // the earliest time leaves the window: the pictures missing before it
    void Settle(uint64_t pts);       // and its gap goes where it belongs
    void ReleaseAll();
    // Where the gaps found go: before the held pictures while a hold lasts.
    void Owe(uint64_t gaps) { (Holding() ? m_beforeHeld : m_beforeThis) += gaps; }

    double m_interval;  // in 90 kHz ticks
    std::vector<uint64_t> m_window;  // sorted by time
    // Pictures without a time, not yet placed: they fill the first gaps
    // between the times (where, in display order, they must be).
    uint64_t m_unstamped = 0;
    uint64_t m_unstampedBeforeJump = 0;  // of them, those before a jump that is held
    bool m_haveLatest = false;
    uint64_t m_latest = 0;  // the latest time taken into the window
    bool m_haveSuspect = false;
    uint64_t m_suspect = 0;  // a time far from the rest, until the next picture tells
    bool m_suspectAhead = false;
    uint64_t m_unstampedAfterSuspect = 0;  // pictures without a time that came after it, held with it
    bool m_jumpPending = false;  // held since a jump, until the earliest time after it leaves
    bool m_anchored = false;
    uint64_t m_anchor = 0;  // the time of picture `m_sinceAnchor` counts from
    uint64_t m_sinceAnchor = 0;
    uint64_t m_restarts = 0;
    uint64_t m_strays = 0;
    bool m_reordered = false;  // a time stepped back: the pictures are reordered
    uint64_t m_beforeHeld = 0, m_beforeThis = 0;  // gaps found for the picture being placed
};
