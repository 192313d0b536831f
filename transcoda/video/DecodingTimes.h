// Decoding times for the pictures a muxer leaves without a stamp (a program
// stream stamps only the packets a picture starts in), in a stream whose
// decoding times advance. The clock places such a stream's pictures by
// their decoding times, and a picture without one has no side of a gap: it
// was taken to fill the first hole, before a jump in the decoding times,
// where a picture decoded after the jump made the gap a picture short.
//
// The decoder tells: it shows a picture each time it decodes one, `delay`
// pictures behind, so the j-th picture decoded (from 0) is decoded when the
// (j - delay)-th picture is shown. The pictures shown up to then are among
// those decoded up to it, so that is the time one of them is shown at: its stamp,
// or, for one without a stamp, the stamp of the picture of its group of
// order counts nearest to it in count, a step a picture (CountSteps). Where
// any of them is not known yet, or the time found does not lie after the
// last decoding time, the picture keeps none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "transcoda/formats/Timestamps.h"
#include "transcoda/video/CountSteps.h"
#include "transcoda/video/PresentationOffsets.h"

class DecodingTimes {
public:
    // Pictures kept to find the one shown: deeper than any reordering.
    static constexpr size_t kWindow = 4 * PresentationOffsets::kDepth;

    // `delay` in pictures, `interval` a picture's spacing in 90 kHz ticks.
    DecodingTimes(int64_t delay, double interval) : m_delay(delay), m_interval(interval) {}

    // The next picture in decoding order. One without a stamp gets the
    // decoding time the pictures before it give, where they give one.
    void Next(const OrderCount& order, PesTimestamps& time) {
        const bool stamped = time.hasPts;
        if (stamped && m_haveLast && StartsAgain(TimestampDelta(time.hasDts ? time.dts : time.pts, m_lastDecoded))) {
            // A new start (a wrap, a clock set back, recordings joined): the
            // pictures before it are shown before every one after it.
            m_window.clear();
            m_decoded = m_dropped = 0;
            m_haveLast = false;
        }
        if (order.restarted || !order.known || m_window.empty()) ++m_group;
        if (order.known) {
            if (order.restarted || m_groupFirst.first != m_group) m_groupFirst = {m_group, order.count};
            m_steps.Learn(m_groupFirst.second, order.count);
        }
        // The picture shown as this one is decoded may be this one (a B
        // picture shown at once): it joins the pictures seen first.
        m_window.push_back({m_group, order, stamped, stamped ? time.pts : 0});
        Resolve();
        if (!stamped) Infer(time);
        if (time.hasPts || time.hasDts) {
            m_haveLast = true;
            m_lastDecoded = time.hasDts ? time.dts : time.pts;
        }
        if (m_window.size() > kWindow) {
            m_window.pop_front();
            ++m_dropped;
        }
        ++m_decoded;
    }

private:
    struct Seen {
        uint64_t group;
        OrderCount order;
        bool stamped;
        uint64_t shown;  // its presentation time, where stamped or resolved
        bool resolved = false;
        int64_t anchorCount = 0;  // the count of the stamped picture it was resolved by
    };

    void Infer(PesTimestamps& time) const {
        const int64_t shownIndex = static_cast<int64_t>(m_decoded) - m_delay - static_cast<int64_t>(m_dropped);
        if (!m_haveLast || shownIndex < 0 || shownIndex >= static_cast<int64_t>(m_window.size())) return;
        std::vector<uint64_t> shown;
        shown.reserve(m_window.size());
        for (const Seen& seen : m_window) {
            if (!seen.stamped && !seen.resolved) return;  // the order shown is not known
            shown.push_back(seen.shown);
        }
        const auto earlier = [](uint64_t a, uint64_t b) { return TimestampDelta(a, b) < 0; };
        std::nth_element(shown.begin(), shown.begin() + shownIndex, shown.end(), earlier);
        const uint64_t decoded = shown[static_cast<size_t>(shownIndex)];
        // Decoding times advance, and not across a discontinuity.
        const int64_t step = TimestampDelta(decoded, m_lastDecoded);
        if (step < m_interval / 2 || StartsAgain(step)) return;
        time.hasDts = true;
        time.dts = decoded;
    }

    // A picture without a stamp is shown where its count puts it from the
    // stamped picture of its group nearest in count: the newest picture
    // looks for its own, and a stamped one becomes the anchor of those it is
    // nearer to than theirs.
    void Resolve() {
        Seen& newest = m_window.back();
        if (!newest.order.known) return;
        if (!newest.stamped) {
            for (const Seen& other : m_window) {
                if (other.group == newest.group && other.stamped && other.order.known) Anchor(newest, other);
            }
            return;
        }
        for (Seen& seen : m_window) {
            if (seen.group == newest.group && !seen.stamped && seen.order.known) Anchor(seen, newest);
        }
    }
    void Anchor(Seen& seen, const Seen& anchor) const {
        int64_t pictures = 0;
        if ((seen.resolved && !CountSteps::Nearer(anchor.order.count, seen.anchorCount, seen.order.count)) ||
            !m_steps.Pictures(anchor.order.count, seen.order.count, pictures))
            return;
        const int64_t shift = static_cast<int64_t>(static_cast<double>(pictures) * m_interval);
        seen.shown = (anchor.shown + static_cast<uint64_t>(shift)) & kTimestampMask;
        seen.resolved = true;
        seen.anchorCount = anchor.order.count;
    }

    int64_t m_delay;
    double m_interval;
    std::deque<Seen> m_window;
    uint64_t m_decoded = 0;  // pictures given so far
    uint64_t m_dropped = 0;  // of them, those no longer in the window (shown before every picture in it)
    uint64_t m_group = 0;    // the group of order counts the pictures belong to
    std::pair<uint64_t, int64_t> m_groupFirst{UINT64_MAX, 0};  // the group and its first count
    CountSteps m_steps;
    bool m_haveLast = false;
    uint64_t m_lastDecoded = 0;
};
