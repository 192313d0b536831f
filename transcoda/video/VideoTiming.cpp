#include "transcoda/video/VideoTiming.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "transcoda/formats/Numbers.h"

namespace {

uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b) {
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}
}  // namespace

bool InDecodingOrder(const std::vector<std::pair<uint64_t, uint64_t>>& stamps) {
    for (size_t i = 1; i < stamps.size(); ++i) {
        const int64_t step = TimestampDelta(stamps[i].second, stamps[i - 1].second);
        if (step < 0 && step > -static_cast<int64_t>(kTimestampClock)) return false;
    }
    return true;
}

bool EstimateFrameRate(const std::vector<std::pair<uint64_t, uint64_t>>& given, uint32_t& rate, uint32_t& scale) {
    std::vector<std::pair<uint64_t, uint64_t>> stamps = given;
    if (!InDecodingOrder(stamps)) {
        // Presentation times of reordered pictures: in time order, a picture apart each.
        std::vector<uint64_t> times;
        for (const auto& stamp : given) times.push_back(stamp.second);
        std::sort(times.begin(), times.end(), [&](uint64_t a, uint64_t b) { return TimestampDelta(a, b) < 0; });
        stamps.clear();
        for (size_t i = 0; i < times.size(); ++i) stamps.push_back({i, times[i]});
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

uint64_t VideoClock::GapBefore(bool hasTime, uint64_t time) {
    if (!hasTime || !m_anchored) {
        if (hasTime) {
            m_anchored = true;
            m_anchor = time;
            m_sinceAnchor = 0;
        }
        ++m_sinceAnchor;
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
    // Late by half an interval or more: round to the pictures that are missing.
    uint64_t missing = 0;
    if (late >= 0.5 * m_interval) missing = ClampToUint64(std::floor(late / m_interval + 0.5));
    m_sinceAnchor += missing + 1;
    return missing;
}
