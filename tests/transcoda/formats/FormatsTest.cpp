// The shared words at the bottom of the library that carry behaviour: the
// calendar (against the C library's own), packet stamps, and the arithmetic
// every stage uses.
#include <gtest/gtest.h>

#include <ctime>

#include "transcoda/formats/ByteOrder.h"
#include "transcoda/formats/CivilTime.h"
#include "transcoda/formats/Numbers.h"
#include "transcoda/formats/Timestamps.h"

namespace {

TEST(CivilTime, AgreesWithTheCLibraryAcrossLeapYearsAndCenturies) {
    // Every 9,999,991 seconds (about 116 days) from 1970 to past 2100.
    for (uint64_t seconds = 0; seconds < 4200000000ull; seconds += 9999991ull) {
        const time_t t = static_cast<time_t>(seconds);
        tm expected = {};
        ASSERT_NE(gmtime_r(&t, &expected), nullptr);
        const CivilTime civil = CivilFromSeconds(seconds);
        ASSERT_EQ(civil.year, expected.tm_year + 1900) << seconds;
        ASSERT_EQ(civil.month, static_cast<unsigned>(expected.tm_mon + 1)) << seconds;
        ASSERT_EQ(civil.day, static_cast<unsigned>(expected.tm_mday)) << seconds;
        ASSERT_EQ(civil.hour * 3600 + civil.minute * 60 + civil.second,
                  static_cast<unsigned>(expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec));
        ASSERT_EQ(civil.weekday, static_cast<unsigned>(expected.tm_wday)) << seconds;
    }
}

PesTimestamps At(uint64_t pts) { return PesTimestamps{true, false, pts, 0}; }

TEST(PacketStamps, WhatIsFoundTakesTheLastPacketThatBeganAtOrBeforeIt) {
    PacketStamps stamps;
    stamps.Add(0, At(100));
    stamps.Add(50, At(200));
    stamps.Add(80, At(300));
    EXPECT_EQ(stamps.TakeUpTo(0).pts, 100u);
    EXPECT_EQ(stamps.TakeUpTo(79).pts, 200u);  // 50 is the last to begin at or before 79
    EXPECT_FALSE(stamps.TakeUpTo(79).hasPts);  // each packet's stamp goes to one find only
    EXPECT_EQ(stamps.TakeUpTo(1000).pts, 300u);
}

TEST(PacketStamps, StampsOfPacketsWhereNothingIsFoundAreBounded) {
    PacketStamps stamps;
    for (uint64_t i = 0; i < PacketStamps::kMaxPackets + 10; ++i) stamps.Add(i, At(i));
    // The oldest ten went: what is found at offset 5 finds no packet of its own.
    EXPECT_FALSE(stamps.TakeUpTo(5).hasPts);
    EXPECT_EQ(stamps.TakeUpTo(10).pts, 10u);
}

TEST(Numbers, ArithmeticEveryStageShares) {
    EXPECT_EQ(GreatestCommonDivisor(90000, 3600), 3600u);
    EXPECT_EQ(GreatestCommonDivisor(30000, 1001), 1u);
    EXPECT_EQ(GreatestCommonDivisor(7, 0), 7u);
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadBe16(bytes), 0x1234u);
    EXPECT_EQ(ReadBe32(bytes), 0x12345678u);
    EXPECT_EQ(ClampToUint64(-1.0), 0u);
    EXPECT_EQ(ClampToInt64(1e300), INT64_MAX);
}

}  // namespace
