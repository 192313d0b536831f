#include "transcoda/video/VideoTiming.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "transcoda/formats/Numbers.h"


bool InDecodingOrder(const std::vector<std::pair<uint64_t, uint64_t>>& stamps) {
    for (size_t i = 1; i < stamps.size(); ++i) {
        const int64_t step = TimestampDelta(stamps[i].second, stamps[i - 1].second);
        if (step < 0 && step > -static_cast<int64_t>(kTimestampClock)) return false;
    }
    return true;
}

bool EstimateFrameRate(const std::vector<std::pair<uint64_t, uint64_t>>& given, uint32_t& rate, uint32_t& scale) {
    std::vector<std::pair<uint64_t, uint64_t>> stamps = given;
    if (!InDecodingOrder(stamps) && given.size() >= 2) {
        // Presentation times of reordered pictures: in time order. Pictures
        // without a time may sit between two that have one; how many, the
        // average spacing over the whole run tells.
        std::vector<uint64_t> times;
        for (const auto& stamp : given) times.push_back(stamp.second);
        std::sort(times.begin(), times.end(), [&](uint64_t a, uint64_t b) { return TimestampDelta(a, b) < 0; });
        const double pictures = static_cast<double>(given.back().first - given.front().first);
        const double average = static_cast<double>(TimestampDelta(times.back(), times.front())) / (pictures > 0 ? pictures : 1);
        stamps.clear();
        uint64_t position = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            if (i > 0) {
                const double apart = static_cast<double>(TimestampDelta(times[i], times[i - 1])) / (average > 0 ? average : 1);
                position += std::max<uint64_t>(1, ClampToUint64(std::floor(apart + 0.5)));
            }
            stamps.push_back({position, times[i]});
        }
    }
    std::map<uint64_t, int> spacings;  // in ticks, by how often they occur
    for (size_t i = 1; i < stamps.size(); ++i) {
        const uint64_t pictures = stamps[i].first - stamps[i - 1].first;
        const int64_t ticks = TimestampDelta(stamps[i].second, stamps[i - 1].second);
        if (pictures == 0 || ticks <= 0) continue;
        const uint64_t spacing = (static_cast<uint64_t>(ticks) + pictures / 2) / pictures;
        if (spacing < kTimestampClock / 240 || spacing > kTimestampClock) continue;
        ++spacings[spacing];
    }
    uint64_t best = 0;
    int count = 0;
    for (const auto& spacing : spacings) {
        if (spacing.second > count) {
            best = spacing.first;
            count = spacing.second;
        }
    }
    if (best == 0) return false;
    const uint64_t divisor = GreatestCommonDivisor(kTimestampClock, best);
    rate = static_cast<uint32_t>(kTimestampClock / divisor);  // 3600 ticks: 25/1; 3003: 30000/1001
    scale = static_cast<uint32_t>(best / divisor);
    return true;
}

bool EstimateFrameRateOverSpan(const std::vector<std::pair<uint64_t, uint64_t>>& stamps, uint32_t& rate, uint32_t& scale) {
    if (stamps.size() < 2) return false;
    uint64_t earliest = stamps.front().second, latest = stamps.front().second;
    for (const auto& stamp : stamps) {
        if (TimestampDelta(stamp.second, earliest) < 0) earliest = stamp.second;
        if (TimestampDelta(stamp.second, latest) > 0) latest = stamp.second;
    }
    uint64_t pictures = stamps.back().first - stamps.front().first;
    int64_t ticks = TimestampDelta(latest, earliest);
    // Gaps the recorder left are not spacing: where a step between two
    // stamped pictures is more than twice the median step, the average is
    // taken over the steps without them.
    std::vector<double> steps;
    for (size_t i = 1; i < stamps.size(); ++i) {
        const uint64_t apart = stamps[i].first - stamps[i - 1].first;
        const int64_t step = TimestampDelta(stamps[i].second, stamps[i - 1].second);
        if (apart > 0 && step > 0) steps.push_back(static_cast<double>(step) / static_cast<double>(apart));
    }
    if (!steps.empty()) {
        std::vector<double> sorted = steps;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        if (*std::max_element(steps.begin(), steps.end()) > 2 * median) {
            pictures = 0;
            ticks = 0;
            for (size_t i = 1; i < stamps.size(); ++i) {
                const uint64_t apart = stamps[i].first - stamps[i - 1].first;
                const int64_t step = TimestampDelta(stamps[i].second, stamps[i - 1].second);
                if (apart == 0 || step <= 0 || static_cast<double>(step) / static_cast<double>(apart) > 2 * median) continue;
                pictures += apart;
                ticks += step;
            }
        }
    }
    if (pictures == 0 || ticks <= 0) return false;
    const double fps = static_cast<double>(kTimestampClock) * static_cast<double>(pictures) / static_cast<double>(ticks);
    if (fps < 1 || fps > 240) return false;
    const double whole = std::floor(fps + 0.5);
    const double ntsc = std::floor(fps * 1.001 + 0.5);
    if (std::fabs(fps - whole) <= 0.003 * fps) {
        rate = static_cast<uint32_t>(whole);
        scale = 1;
    } else if (std::fabs(fps - ntsc * 1000 / 1001) <= 0.002 * fps) {
        rate = static_cast<uint32_t>(ntsc) * 1000;
        scale = 1001;
    } else {
        rate = static_cast<uint32_t>(kTimestampClock);
        scale = static_cast<uint32_t>(ClampToUint64(std::floor(static_cast<double>(ticks) / static_cast<double>(pictures) + 0.5)));
    }
    return scale != 0;
}

bool VideoClock::FarFrom(uint64_t pts, uint64_t reference) const {
    // Further than a second either way: more than reordering or jitter explains.
    const int64_t delta = TimestampDelta(pts, reference);
    return delta > static_cast<int64_t>(kTimestampClock) || delta < -static_cast<int64_t>(kTimestampClock);
}

uint64_t VideoClock::Place(bool hasTime, uint64_t pts, uint64_t& beforeHeld) {
    m_beforeHeld = m_beforeThis = 0;
    if (m_haveSuspect && m_suspectAhead && !hasTime && m_unstampedAfterSuspect < kReorderDepth) {
        // A picture without a time (a B picture of a program stream) tells
        // nothing of a time far ahead: it waits with it, held.
        ++m_unstampedAfterSuspect;
        beforeHeld = 0;
        return 0;
    }
    if (m_haveSuspect) {
        // The picture after a suspect time settles it.
        if (hasTime && !FarFrom(pts, m_suspect)) {
            // Confirmed: a gap or a new start. Back in time, what waits leaves first.
            if (TimestampDelta(m_suspect, m_latest) < 0) ReleaseAll();
            Take(m_suspect);
        } else {
            ++m_strays;  // a stray: the picture keeps its place, its time is not used
            ++m_unstamped;
        }
        // The pictures without a time that waited with it come after it.
        m_unstamped += m_unstampedAfterSuspect;
        m_unstampedAfterSuspect = 0;
        m_haveSuspect = false;
    }
    if (!hasTime) {
        ++m_unstamped;
    } else if (m_haveLatest && FarFrom(pts, m_latest)) {
        m_haveSuspect = true;
        m_suspect = pts;
        m_suspectAhead = TimestampDelta(pts, m_latest) > 0;
    } else {
        Take(pts);
    }
    beforeHeld = m_beforeHeld;
    return m_beforeThis;
}

void VideoClock::Take(uint64_t pts) {
    if (!m_window.empty() && static_cast<double>(TimestampDelta(pts, m_latest)) > (kReorderDepth + 1) * m_interval) {
        // Further ahead than any reordering: what waits is displayed before
        // it; the pictures from here on are held until the earliest time
        // after the jump is known.
        ReleaseAll();
        m_jumpPending = true;
        // Pictures without a time that come from here on are displayed after the jump.
        m_unstampedBeforeJump = m_unstamped;
        m_unstamped = 0;
    }
    m_haveLatest = true;
    if (!m_window.empty() && TimestampDelta(pts, m_latest) < 0) m_reordered = true;
    if (m_window.empty() || TimestampDelta(pts, m_latest) > 0) m_latest = pts;
    const auto at = std::upper_bound(m_window.begin(), m_window.end(), pts,
                                     [](uint64_t a, uint64_t b) { return TimestampDelta(a, b) < 0; });
    m_window.insert(at, pts);
    if (m_window.size() <= kReorderDepth) return;
    const uint64_t earliest = m_window.front();
    m_window.erase(m_window.begin());
    Settle(earliest);
}

void VideoClock::ReleaseAll() {
    const std::vector<uint64_t> waiting = std::move(m_window);
    m_window.clear();
    for (const uint64_t pts : waiting) Settle(pts);
}

uint64_t VideoClock::Finish(uint64_t& beforeHeld) {
    m_beforeHeld = m_beforeThis = 0;
    if (m_haveSuspect) {
        m_haveSuspect = false;
        ++m_strays;
        m_unstamped += m_unstampedAfterSuspect;
        m_unstampedAfterSuspect = 0;
    }
    ReleaseAll();
    m_jumpPending = false;
    beforeHeld = m_beforeHeld;
    // A gap among the last pictures of a reordered stream is only pictures
    // its encoder never sent (B pictures before the last P): empty pictures
    // would follow the last one and lengthen the video.
    return m_reordered ? 0 : m_beforeThis;
}

uint64_t VideoClock::Release(uint64_t time) {
    if (!m_anchored) {
        m_anchored = true;
        m_anchor = time;
        m_sinceAnchor = 1;
        return 0;
    }
    const double expected = static_cast<double>(m_sinceAnchor) * m_interval;
    const int64_t elapsed = TimestampDelta(time, m_anchor);
    const double late = static_cast<double>(elapsed) - expected;
    if (static_cast<double>(elapsed) > static_cast<double>(kLongestGap) + expected ||
        late < -static_cast<double>(kTimestampClock)) {
        ++m_restarts;
        m_anchor = time;
        m_sinceAnchor = 1;
        return 0;
    }
    if (late <= -0.5 * m_interval) {
        // A recorder whose clock runs fast: follow it, or a later gap would be missed.
        m_anchor = time;
        m_sinceAnchor = 1;
        return 0;
    }
    // Late by half an interval or more: round to the pictures that are
    // missing, and place there the pictures that came without a time.
    uint64_t missing = 0;
    if (late >= 0.5 * m_interval) missing = ClampToUint64(std::floor(late / m_interval + 0.5));
    uint64_t& unstamped = m_jumpPending ? m_unstampedBeforeJump : m_unstamped;
    const uint64_t placed = std::min(missing, unstamped);
    unstamped -= placed;
    m_sinceAnchor += missing + 1;
    return missing - placed;
}

void VideoClock::Settle(uint64_t time) {
    // While a hold lasts the gap goes before the held pictures; the first
    // time to leave after a jump ends the hold.
    Owe(Release(time));
    m_jumpPending = false;
    m_unstamped += m_unstampedBeforeJump;
    m_unstampedBeforeJump = 0;
}
