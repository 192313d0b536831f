// The byte-level parts of the converter: bit reading, start codes, units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcoda/AccessUnits.h"
#include "transcoda/AnnexB.h"
#include "transcoda/BitReader.h"

namespace {

using Units = std::vector<std::vector<uint8_t>>;

Units Split(const std::vector<uint8_t>& stream, size_t chunk) {
    AnnexBSplitter splitter;
    Units units;
    for (size_t at = 0;; at += chunk) {
        const size_t n = at >= stream.size() ? 0 : std::min(chunk, stream.size() - at);
        if (n == 0) splitter.Finish();
        splitter.Feed(stream.data() + std::min(at, stream.size()), n);
        const uint8_t* unit = nullptr;
        size_t size = 0;
        while (splitter.Next(unit, size)) units.emplace_back(unit, unit + size);
        if (n == 0) break;
    }
    EXPECT_EQ(splitter.Consumed(), stream.size());
    return units;
}

TEST(BitReader, ReadsGolombCodesAndSkipsEmulationPrevention) {
    // 1 | 010 | 011 | 00100 | 00101: ue 0, 1, 2, 3, 4; then 00110 and 00111: se +3 and -3
    const uint8_t golomb[] = {0xA6, 0x42, 0x98, 0xE0};
    BitReader bits(golomb, sizeof golomb);
    EXPECT_EQ(bits.UnsignedGolomb(), 0u);
    EXPECT_EQ(bits.UnsignedGolomb(), 1u);
    EXPECT_EQ(bits.UnsignedGolomb(), 2u);
    EXPECT_EQ(bits.UnsignedGolomb(), 3u);
    EXPECT_EQ(bits.UnsignedGolomb(), 4u);
    EXPECT_EQ(bits.SignedGolomb(), 3);
    EXPECT_EQ(bits.SignedGolomb(), -3);
    EXPECT_FALSE(bits.Overrun());

    const uint8_t escaped[] = {0x00, 0x00, 0x03, 0x01, 0xFF};  // 00 00 03 01 carries 00 00 01
    BitReader payload(escaped, sizeof escaped);
    EXPECT_EQ(payload.Bits(24), 0x000001u);
    EXPECT_EQ(payload.Bits(8), 0xFFu);
    payload.Bits(1);
    EXPECT_TRUE(payload.Overrun());
}

TEST(AnnexBSplitter, FindsUnitsWhateverTheChunkingAndSkipsHeaders) {
    const std::vector<uint8_t> stream = {
        'K', 'T', 'R', 0x00, 0x01, 0x7F,    // a recorder's header, nearly a start code
        0x00, 0x00, 0x00, 0x01, 0x67, 0x42,  // 4-byte start code, SPS-like unit
        0x00, 0x00, 0x01, 0x68, 0xCE,        // 3-byte start code
        0x00, 0x00, 0x01, 0x65, 0x00, 0x00, 0x03, 0x01, 0x88,  // escaped bytes stay in the unit
        0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x00,  // extra zeros, trailing zeros
    };
    const Units expected = {{0x67, 0x42}, {0x68, 0xCE}, {0x65, 0x00, 0x00, 0x03, 0x01, 0x88}, {0x41, 0x9A}};
    for (size_t chunk : {stream.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        EXPECT_EQ(Split(stream, chunk), expected) << "chunk " << chunk;
    }
    EXPECT_TRUE(Split({'n', 'o', ' ', 's', 't', 'a', 'r', 't'}, 3).empty());
}

std::vector<uint8_t> Unit(std::initializer_list<uint8_t> bytes) { return bytes; }

TEST(AccessUnitBuilder, GroupsH264UnitsIntoPicturesAndMarksIdr) {
    AccessUnitBuilder builder(Codec::H264);
    // first_mb_in_slice is the first ue of the slice: 0x80 starts with "1" (0), 0x40 with "010" (1).
    const std::vector<std::pair<std::vector<uint8_t>, bool>> sequence = {
        {Unit({0x67, 0x42}), false},  // SPS
        {Unit({0x68, 0xCE}), false},  // PPS
        {Unit({0x65, 0x80}), false},  // IDR slice, first_mb 0
        {Unit({0x65, 0x40}), false},  // second slice of the same picture
        {Unit({0x06, 0x05}), true},   // SEI opens the next access unit
        {Unit({0x41, 0x80}), false},  // P slice
        {Unit({0xE1, 0x80}), false},  // forbidden bit set: dropped
        {Unit({0x41, 0x80}), true},   // next picture
    };
    std::vector<bool> keyframes;
    for (const auto& [unit, completes] : sequence) {
        EXPECT_EQ(builder.Add(unit.data(), unit.size()), completes);
        if (completes) keyframes.push_back(builder.CompletedIsKeyframe());
    }
    ASSERT_EQ(keyframes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(builder.Finish());
    EXPECT_FALSE(builder.CompletedIsKeyframe());
    EXPECT_EQ(builder.DroppedUnits(), 1u);
    EXPECT_EQ(builder.Completed(), (std::vector<uint8_t>{0, 0, 0, 1, 0x41, 0x80}));
}

TEST(AccessUnitBuilder, MarksH265IrapPicturesAsKeyframes) {
    AccessUnitBuilder builder(Codec::H265);
    const std::vector<std::vector<uint8_t>> units = {
        Unit({0x40, 0x01, 0x0C}),  // VPS
        Unit({0x26, 0x01, 0x80}),  // IDR_W_RADL, first slice
        Unit({0x02, 0x01, 0x80}),  // TRAIL_R, first slice: new picture
        Unit({0x2A, 0x01, 0x80}),  // CRA: new picture, an IRAP
        Unit({0x02, 0x00, 0x80}),  // temporal id 0: damaged
    };
    std::vector<bool> keyframes;
    for (const auto& unit : units) {
        if (builder.Add(unit.data(), unit.size())) keyframes.push_back(builder.CompletedIsKeyframe());
    }
    EXPECT_TRUE(builder.Finish());
    keyframes.push_back(builder.CompletedIsKeyframe());
    EXPECT_EQ(keyframes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(builder.DroppedUnits(), 1u);
}

}  // namespace
