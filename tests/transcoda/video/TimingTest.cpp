// The video's timing as a table of cases: the frame rate from the spacing of
// timestamps, whether they run in decoding order, and the clock that fills a
// recorder's gaps and starts again after a jump or a wrap.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "transcoda/video/VideoTiming.h"

namespace {

TEST(ContainerTiming, FrameRateIsTheMostCommonSpacing) {
    struct Row {
        std::vector<std::pair<uint64_t, uint64_t>> stamps;
        bool found;
        uint32_t rate, scale;
    };
    const uint64_t wrap = 1ull << 33;
    const Row rows[] = {
        {{{0, 0}, {1, 3600}, {2, 7200}, {3, 10800}}, true, 25, 1},
        {{{0, 1000}, {1, 4003}, {2, 7006}, {3, 10009}}, true, 30000, 1001},
        // Pictures left out, and pictures without a stamp of their own.
        {{{0, 0}, {1, 3600}, {2, 18000}, {3, 21600}, {5, 28800}}, true, 25, 1},
        {{{0, wrap - 3600}, {1, 0}, {2, 3600}}, true, 25, 1},  // across the wrap
        {{{0, 0}}, false, 0, 0},
        {{{0, 0}, {1, 0}, {2, 0}}, false, 0, 0},  // no spacing at all
        // Presentation times of reordered pictures (I P B B P B B): in time order they are 25 fps.
        {{{0, 0}, {1, 10800}, {2, 3600}, {3, 7200}, {4, 21600}, {5, 14400}, {6, 18000}}, true, 25, 1},
    };
    for (const Row& row : rows) {
        uint32_t rate = 0, scale = 0;
        EXPECT_EQ(EstimateFrameRate(row.stamps, rate, scale), row.found);
        EXPECT_EQ(rate, row.rate);
        EXPECT_EQ(scale, row.scale);
    }
    EXPECT_TRUE(InDecodingOrder(rows[0].stamps));
    EXPECT_FALSE(InDecodingOrder(rows[6].stamps));
    EXPECT_TRUE(InDecodingOrder({{0, 5 * 90000}, {1, 0}}));  // five seconds back: a discontinuity, not reordering
}

// Pictures in decoding order with their presentation times (none: -1), all
// fed to a clock: the empty pictures it asks for, its new starts and strays.
struct ClockRun {
    uint64_t gaps = 0, restarts = 0, strays = 0;
};
ClockRun Feed(const std::vector<int64_t>& times) {
    VideoClock clock(25, 1);
    ClockRun run;
    for (const int64_t time : times) run.gaps += clock.GapBefore(time >= 0, static_cast<uint64_t>(time < 0 ? 0 : time));
    run.gaps += clock.Finish();
    run.restarts = clock.Restarts();
    run.strays = clock.Strays();
    return run;
}

// Times of `count` pictures 40 ms apart from `first`, in display order.
std::vector<int64_t> Regular(int64_t first, int count) {
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i) times.push_back(first + i * 3600);
    return times;
}

TEST(ContainerTiming, ClockFillsGapsFromPresentationTimes) {
    const int64_t wrap = 1ll << 33, hours = 3600ll * 90000;
    auto join = [](std::vector<int64_t> a, const std::vector<int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // I P B B in decoding order: presentation times 0, 3, 1, 2 (in intervals), and on.
    std::vector<int64_t> reordered;
    for (int group = 0; group < 10; ++group)
        for (const int at : {0, 3, 1, 2}) reordered.push_back((group * 4 + at) * 3600);
    std::vector<int64_t> reorderedWithGap = reordered;
    for (int64_t& time : reorderedWithGap)
        if (time >= 20 * 3600) time += 3600;  // one picture left out after the 20th
    // The last P's B pictures were never sent: a hole before it in display order.
    std::vector<int64_t> reorderedEndingEarly = reordered;
    reorderedEndingEarly.resize(reorderedEndingEarly.size() - 2);
    std::vector<int64_t> flipping = Regular(0, 40);
    for (size_t i = 1; i < flipping.size(); i += 2) flipping[i] += 50 * 90000;

    struct Row {
        const char* name;
        std::vector<int64_t> times;
        uint64_t gaps, restarts, strays;
    };
    const std::vector<Row> rows = {
        {"regular", Regular(1000, 30), 0, 0, 0},
        {"three left out, jitter, a picture without a time",
         join(join(Regular(1000, 10), {37000 + 900, -1}), Regular(37000 + 5 * 3600, 10)), 3, 0, 0},
        {"two hours on, lasting: a new start", join(Regular(0, 10), Regular(2 * hours, 10)), 0, 1, 0},
        {"back in time, lasting, and a gap after it", join(Regular(hours, 10), join(Regular(0, 5), Regular(6 * 3600, 5))),
         1, 1, 0},
        {"the 33-bit wrap", join(Regular(wrap - 5 * 3600, 5), Regular(3600, 10)), 1, 0, 0},
        {"reordered pictures", reordered, 0, 0, 0},
        {"reordered pictures, one left out", reorderedWithGap, 1, 0, 0},
        {"reordered pictures, the last B pictures never sent", reorderedEndingEarly, 0, 0, 0},
        {"one stray time", join(join(Regular(0, 10), {50 * 90000}), Regular(11 * 3600, 10)), 0, 0, 1},
        {"times flipping back and forth", flipping, 0, 0, 20},
    };
    for (const Row& row : rows) {
        const ClockRun run = Feed(row.times);
        EXPECT_EQ(run.gaps, row.gaps) << row.name;
        EXPECT_EQ(run.restarts, row.restarts) << row.name;
        EXPECT_EQ(run.strays, row.strays) << row.name;
    }
}

}  // namespace
