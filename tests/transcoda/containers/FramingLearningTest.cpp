// The learner that reads a framing from the media out, on a framing of a
// shape the older learners never read (lengths in 4-byte words, a 32-bit
// 90 kHz clock that wraps mid-file, big-endian, sound between pictures), and
// the pieces it rests on: dates in every form, a running clock that passes
// its width, and what a picture's bytes say of damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "transcoda/containers/framings/FramingClock.h"
#include "transcoda/containers/framings/FramingReader.h"
#include "transcoda/containers/framings/learning/LearnFraming.h"
#include "transcoda/formats/NalUnitTypes.h"
#include "transcoda/video/UnitHeaders.h"

namespace {

// H.264 units by their header alone, as the probe's reader answers.
class HeaderOnlyReader : public BareStreamReader {
public:
    size_t Explains(const uint8_t*, size_t) override { return 0; }
    bool MayOpenPicture(const uint8_t* unit, size_t size) override {
        return size > 0 && (unit[0] & 0x80) == 0 && h264::TypeOf(unit[0]) >= 1 && h264::TypeOf(unit[0]) <= 9;
    }
    bool IsDelimiter(uint8_t header) override { return IsAccessUnitDelimiter(header); }
    bool IsFirstParameterSet(uint8_t header) override { return ::IsFirstParameterSet(header); }
};

uint32_t Next(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

// A picture: a delimiter, then a slice of bytes that hold no start code.
std::vector<uint8_t> Picture(uint32_t& state, bool key) {
    std::vector<uint8_t> picture = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
    const size_t size = 400 + Next(state) % 3000;
    for (size_t i = 0; i < size; ++i) picture.push_back(static_cast<uint8_t>(Next(state) % 255 + 1));
    return picture;
}

void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * (width - 1 - i))));
}

struct Written {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> pictures;
    size_t soundFrames = 0;
};

// 16-byte headers: "RQ", kind, a zero, a 32-bit 90 kHz clock that passes
// 2^32 after a second, a 24-bit length of the payload in words, the
// padding's count, four bytes of zeros; the payload padded to 4 bytes;
// 20 ms of A-law after each picture.
Written WriteFraming() {
    Written w;
    uint32_t state = 7;
    const uint64_t start = (1ull << 32) - 90000;
    const auto frame = [&](uint8_t kind, uint64_t clock, const std::vector<uint8_t>& payload) {
        const size_t pad = (4 - payload.size() % 4) % 4;
        w.bytes.push_back('R'), w.bytes.push_back('Q'), w.bytes.push_back(kind), w.bytes.push_back(0);
        PutBigEndian(w.bytes, clock & 0xFFFFFFFFu, 4);
        PutBigEndian(w.bytes, (payload.size() + pad) / 4, 3);
        w.bytes.push_back(static_cast<uint8_t>(pad));
        PutBigEndian(w.bytes, 0, 4);
        w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
        w.bytes.insert(w.bytes.end(), pad, 0);
    };
    for (int i = 0; i < 150; ++i) {
        const uint64_t clock = start + static_cast<uint64_t>(i) * 3600;
        w.pictures.push_back(Picture(state, i % 50 == 0));
        frame(i % 50 == 0 ? 0x11 : 0x12, clock, w.pictures.back());
        std::vector<uint8_t> sound(160);
        for (uint8_t& sample : sound) sample = static_cast<uint8_t>(0xD5 ^ (Next(state) % 16));
        frame(0x21, clock + 900, sound);
        ++w.soundFrames;
    }
    return w;
}

TEST(FramingLearning, ReadsAFramingNoOlderLearnerReadsFromTheMediaOut) {
    const Written w = WriteFraming();
    HeaderOnlyReader video;
    const FramingRow row = LearnFramingFromMedia(w.bytes.data(), w.bytes.size(), video, true);
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.firstFrame, 0u) << DescribeFramingRow(row);
    EXPECT_EQ(row.clockUnit, ClockUnit::Ticks90kHz) << DescribeFramingRow(row);
    std::vector<std::vector<uint8_t>> pictures;
    size_t sound = 0;
    std::vector<uint64_t> times;
    FramingReader reader(row, [&](const RecorderFrame& frame) {
        if (frame.kind == FrameKind::Video) {
            pictures.emplace_back(frame.payload, frame.payload + frame.size);
            times.push_back(frame.time);
        }
        sound += frame.kind == FrameKind::Sound;
    });
    reader.Feed(w.bytes.data(), w.bytes.size());
    reader.Finish();
    // Every picture whole, without the recorder's bytes or its padding.
    EXPECT_EQ(pictures, w.pictures) << DescribeFramingRow(row);
    EXPECT_EQ(sound, w.soundFrames);
    // Its clock goes on across the wrap of its 32 bits: a picture's spacing every time.
    for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ((times[i] - times[i - 1]) & kTimestampMask, 3600u) << i;
}

TEST(FramingLearning, DatesInEachFormAndOnlyThoseTheCalendarHas) {
    struct Case {
        DateForm form;
        std::vector<uint8_t> bytes;
        uint64_t seconds;  // 0: no date
    } cases[] = {
        {DateForm::Bcd, {0x23, 0x11, 0x14, 0x22, 0x13, 0x20}, 1700000000},  // 2023-11-14 22:13:20
        {DateForm::Bcd, {0x23, 0x02, 0x30, 0x00, 0x00, 0x00}, 0},           // 30 February
        {DateForm::Bcd, {0x23, 0x1A, 0x01, 0x00, 0x00, 0x00}, 0},           // not BCD
        {DateForm::UnixMilliseconds, {0x00, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0, 0}, 1700000000},
    };
    for (const Case& c : cases) {
        HeaderField field = Field(0, static_cast<uint8_t>(c.bytes.size()));
        EXPECT_EQ(DateSeconds(c.form, field, c.bytes.data()), c.seconds) << static_cast<int>(c.form);
    }
}

TEST(FramingLearning, ARunningClockGoesOnPastItsWidthAndBackAcrossIt) {
    FramingRow row;
    row.clockUnit = ClockUnit::Milliseconds;
    row.clock = Field(0, 2);
    KindRow kind;
    FramingClock clock(row);
    // A 16-bit millisecond count: 65,500 then past 65,535, a frame a little earlier, then on.
    const uint16_t counts[] = {65500, 20, 65530, 60};
    const int64_t expected[] = {65500, 65556, 65530, 65596};
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t header[2] = {static_cast<uint8_t>(counts[i]), static_cast<uint8_t>(counts[i] >> 8)};
        uint64_t time = 0;
        ASSERT_TRUE(clock.TimeOf(header, kind, time));
        EXPECT_EQ(time, static_cast<uint64_t>(expected[i]) * 90) << i;
    }
}

TEST(FramingLearning, APictureTellsDamageFromPaddingAndStartCodes) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool damaged;
    } cases[] = {
        {{0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0x20}, false},           // three- and four-byte codes
        {{0, 0, 0, 1, 0x41, 0x9A, 0x20, 0, 0, 0}, false},                       // padding after the last unit
        {{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 0, 0, 0, 1, 0x41, 0x22}, false},     // zeros before a start code
        {{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 3, 0, 0x20}, false},                    // an emulation prevention byte
        {{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 0, 0x7C, 0x20}, true},               // a zeroed stretch
        {{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 2, 0x55, 0x20}, true},                  // 00 00 02 never stands
    };
    for (const Case& c : cases) EXPECT_EQ(ShowsDamage(c.bytes.data(), c.bytes.size()), c.damaged);
    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65, 0x88};
    const std::vector<uint8_t> other = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 0x9A};
    const std::vector<uint8_t> sets = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};
    EXPECT_TRUE(ContentsOf(Codec::H264, key.data(), key.size()).key);
    EXPECT_TRUE(ContentsOf(Codec::H264, other.data(), other.size()).slice);
    EXPECT_FALSE(ContentsOf(Codec::H264, other.data(), other.size()).key);
    EXPECT_FALSE(ContentsOf(Codec::H264, sets.data(), sets.size()).slice);
}

}  // namespace
