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

TEST(ContainerTiming, ClockFillsGapsAndStartsAgainAfterJumps) {
    const uint64_t wrap = 1ull << 33;
    struct Step {
        bool stamped;
        uint64_t time;
        uint64_t gap;
    };
    const std::vector<Step> steps = {
        {true, 1000, 0},          {true, 4600, 0},
        {true, 8200 + 900, 0},    // jitter of a quarter interval
        {true, 22600, 3},         // three pictures left out
        {false, 0, 0},            {true, 29800, 0},
        {true, 29800 + 2ull * 3600 * 90000, 0},          // two hours on: a new start, no gap
        {true, 29800 + 2ull * 3600 * 90000 + 3600, 0},
        {true, 1000, 0},          // back in time: a new start
        {true, 4600 + 3600, 1},   // and gaps count from there
    };
    VideoClock clock(25, 1);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(clock.GapBefore(steps[i].stamped, steps[i].time), steps[i].gap) << "step " << i;
    EXPECT_EQ(clock.Restarts(), 2u);

    // The 33-bit wrap is no jump at all.
    VideoClock wrapping(25, 1);
    const uint64_t times[] = {wrap - 7200, wrap - 3600, 0, 3600, 10800};
    const uint64_t gaps[] = {0, 0, 0, 0, 1};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(wrapping.GapBefore(true, times[i]), gaps[i]) << "wrap step " << i;
    EXPECT_EQ(wrapping.Restarts(), 0u);
}

}  // namespace
