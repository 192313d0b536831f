// A recorder's frames read as the file is read, in blocks: after damage the
// reader searches on for the next frame's magic, and a magic cut by the end
// of a block is still found once the next block comes. Split at every
// place about the first frame after the damage, the reading is the reading
// of the whole file at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/transcoda/support/KnownFramingWriter.h"
#include "transcoda/containers/framings/FramingReader.h"
#include "transcoda/containers/framings/KnownFramings.h"

namespace {

using test::KnownFraming;
using test::KnownFramingWriter;
using test::RecorderPayload;

// The payloads read, in order, from `bytes` fed in two blocks cut at `cut`.
std::vector<std::vector<uint8_t>> Read(const FramingRow& row, const std::vector<uint8_t>& bytes, size_t cut) {
    std::vector<std::vector<uint8_t>> payloads;
    FramingReader reader(row, [&](const RecorderFrame& frame) {
        payloads.emplace_back(frame.payload, frame.payload + frame.size);
    });
    reader.Feed(bytes.data(), cut);
    reader.Feed(bytes.data() + cut, bytes.size() - cut);
    reader.Finish();
    return payloads;
}

TEST(FramingResync, AMagicCutByTheEndOfABlockIsFoundInTheNext) {
    for (const KnownFraming framing : {KnownFraming::Dhav, KnownFraming::StartCodeKinds, KnownFraming::Hxvs}) {
        SCOPED_TRACE(static_cast<int>(framing));
        std::vector<RecorderPayload> frames;
        for (int i = 0; i < 12; ++i) {
            std::vector<uint8_t> picture = {0, 0, 0, 1, static_cast<uint8_t>(i == 0 ? 0x65 : 0x41)};
            for (int b = 0; b < 300; ++b) picture.push_back(static_cast<uint8_t>(b * 13 + i + 1));
            frames.push_back({true, picture, i / 25.0, i == 0});
        }
        std::vector<KnownFramingWriter::Placed> placed;
        std::vector<uint8_t> bytes = KnownFramingWriter({framing}).Write(frames, &placed);
        ASSERT_GE(placed.size(), 12u);
        // The fifth frame overwritten, its header too: the reader searches for the sixth's magic.
        const size_t damaged = placed[4].begin, next = placed[5].begin;
        for (size_t at = damaged; at < next; ++at) bytes[at] = static_cast<uint8_t>(0xA5 ^ at);
        const FramingRow& row = *KnownFramingNamed(framing == KnownFraming::Dhav             ? "dhav"
                                                   : framing == KnownFraming::StartCodeKinds ? "start-code-kinds"
                                                                                             : "hxvs");
        const std::vector<std::vector<uint8_t>> whole = Read(row, bytes, bytes.size());
        ASSERT_GE(whole.size(), 10u);
        for (size_t cut = next - 4; cut <= next + 8; ++cut) {
            const std::vector<std::vector<uint8_t>> read = Read(row, bytes, cut);
            EXPECT_TRUE(read == whole) << "cut " << static_cast<int64_t>(cut - next) << " bytes into the frame after the damage: "
                                       << read.size() << " frames read of " << whole.size();
        }
    }
}

}  // namespace

// A packed date (6 bits of seconds, minutes, 5 of hours and days, 4 of the
// month, 6 of years from 2000) is a date only where the calendar has it.
TEST(PackedDate, OnlyDatesTheCalendarHasAreRead) {
    const auto packed = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
        const uint32_t value = (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
        return std::vector<uint8_t>{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    };
    HeaderField field;
    field.present = true;
    field.width = 4;
    struct Case {
        unsigned year, month, day, hour;
        uint64_t seconds;  // 0: no date
    } cases[] = {{2023, 11, 14, 22, 1699999200}, {2024, 2, 29, 0, 1709164800}, {2023, 2, 29, 0, 0},
                 {2023, 2, 31, 0, 0},           {2023, 4, 31, 0, 0},           {2023, 13, 1, 0, 0},
                 {2023, 1, 0, 0, 0},            {2023, 1, 1, 24, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> header = packed(c.year, c.month, c.day, c.hour, 0, 0);
        EXPECT_EQ(DateSeconds(DateForm::Packed, field, header.data()), c.seconds) << c.year << "-" << c.month << "-" << c.day;
    }
}
