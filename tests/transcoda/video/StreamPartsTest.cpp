// The byte-level parts of the converter: bit reading, start codes, units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/AnnexB.h"
#include "transcoda/video/BitReader.h"
#include "transcoda/video/ParameterSets.h"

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
        AnnexBSplitter::Split split;
        while ((split = splitter.Next(unit, size)) == AnnexBSplitter::Split::Unit) units.emplace_back(unit, unit + size);
        // Out of units: more is needed until the stream is finished, then it has ended.
        EXPECT_EQ(split, n == 0 ? AnnexBSplitter::Split::Ended : AnnexBSplitter::Split::NeedMore);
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

// A block handed over in a pool's buffer is taken as it lies while nothing
// is held (its units point into that buffer, the splitter's old one goes
// back), and copied behind what is held otherwise: the units are the same.
TEST(AnnexBSplitter, AdoptsABlockWhereNothingIsHeldAndCopiesItBehindWhatIs) {
    const std::vector<uint8_t> first = {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68};  // the PPS runs on
    const std::vector<uint8_t> second = {0xCE, 0, 0, 1, 0x65, 0x88};
    const auto pooled = [](const std::vector<uint8_t>& bytes, PooledBuffer& buffer) {
        buffer.Grow(bytes.size(), 0);
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    };
    AnnexBSplitter splitter;
    PooledBuffer block;
    pooled(first, block);
    const uint8_t* lent = block.Data();
    splitter.Adopt(block, first.size());
    EXPECT_NE(block.Data(), lent);
    const uint8_t* unit = nullptr;
    size_t size = 0;
    ASSERT_EQ(splitter.Next(unit, size), AnnexBSplitter::Split::Unit);
    EXPECT_EQ(unit, lent + 3);
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + size), (std::vector<uint8_t>{0x67, 0x42}));
    ASSERT_EQ(splitter.Next(unit, size), AnnexBSplitter::Split::NeedMore);

    pooled(second, block);  // the PPS's start is held: this block goes behind it
    const uint8_t* secondLent = block.Data();
    splitter.Adopt(block, second.size());
    EXPECT_EQ(block.Data(), secondLent);
    splitter.Finish();
    Units units;
    while (splitter.Next(unit, size) == AnnexBSplitter::Split::Unit) units.emplace_back(unit, unit + size);
    EXPECT_EQ(units, (Units{{0x68, 0xCE}, {0x65, 0x88}}));
}

// Writes H.264 syntax elements, for parameter sets and slice headers made to
// measure (no encoder writes field pairs).
class BitWriter {
public:
    explicit BitWriter(uint8_t header) : m_bytes{header} {}
    BitWriter& Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1u);
        return *this;
    }
    BitWriter& Ue(uint32_t value) {
        const uint64_t coded = uint64_t{value} + 1;
        int length = 0;
        while (coded >> (length + 1)) ++length;
        Bits(0, length);
        for (int i = length; i >= 0; --i) Bit(static_cast<uint32_t>(coded >> i) & 1u);
        return *this;
    }
    BitWriter& Se(int32_t value) { return Ue(value > 0 ? 2 * static_cast<uint32_t>(value) - 1 : 2 * static_cast<uint32_t>(-value)); }
    // The stop bit and the padding; no emulation prevention is needed for these short units.
    std::vector<uint8_t> Finish() {
        Bit(1);
        while (m_used != 0) Bit(0);
        return m_bytes;
    }

private:
    void Bit(uint32_t bit) {
        if (m_used == 0) m_bytes.push_back(0);
        m_bytes.back() |= static_cast<uint8_t>(bit << (7 - m_used));
        m_used = (m_used + 1) % 8;
    }
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

// Main profile, 4-bit frame_num and POC lsb, 22 x 9 map units of field
// macroblocks (352 x 288 frames) unless frames only.
std::vector<uint8_t> Sps(bool framesOnly) {
    BitWriter sps(0x67);
    sps.Bits(77, 8).Bits(0, 8).Bits(30, 8).Ue(0).Ue(0).Ue(0).Ue(0).Ue(1).Bits(0, 1).Ue(21);
    sps.Ue(framesOnly ? 17 : 8).Bits(framesOnly ? 1 : 0, 1);
    if (!framesOnly) sps.Bits(0, 1);  // no MBAFF
    return sps.Bits(1, 1).Bits(0, 1).Bits(0, 1).Finish();
}
std::vector<uint8_t> Pps(uint32_t id) {
    return BitWriter(0x68).Ue(id).Ue(0).Bits(0, 1).Bits(0, 1).Ue(0).Ue(0).Ue(0).Bits(0, 1).Bits(0, 2).Se(0).Se(0).Se(0).Bits(0, 3).Finish();
}
struct Slice {
    bool idr;
    uint32_t firstMb, frameNum, poc;
    int field;  // -1 frame, 0 top, 1 bottom
    uint32_t pps = 0;
};
std::vector<uint8_t> SliceUnit(const Slice& s) {
    BitWriter slice(s.idr ? 0x65 : 0x41);
    slice.Ue(s.firstMb).Ue(s.idr ? 7 : 5).Ue(s.pps).Bits(s.frameNum, 4);
    if (s.field >= 0) slice.Bits(1, 1).Bits(static_cast<uint32_t>(s.field), 1);
    if (s.idr) slice.Ue(0);
    return slice.Bits(s.poc, 4).Bits(0x5A, 8).Finish();  // then some "slice data"
}

// High profile with one 4x4 scaling list whose first delta is `delta`.
std::vector<uint8_t> SpsWithScalingDelta(int32_t delta) {
    BitWriter sps(0x67);
    sps.Bits(100, 8).Bits(0, 8).Bits(30, 8).Ue(0);  // profile, constraints, level, id
    sps.Ue(1).Ue(0).Ue(0).Bits(0, 1);                // 4:2:0, 8-bit, no bypass
    sps.Bits(1, 1).Bits(1, 1).Se(delta);              // scaling matrix present, list 0 present
    sps.Bits(0x7FFF, 15).Bits(0, 7);                  // 15 deltas of 0; lists 1-7 absent
    sps.Ue(0).Ue(0).Ue(0).Ue(1).Bits(0, 1).Ue(21).Ue(17).Bits(1, 1);
    return sps.Bits(1, 1).Bits(0, 1).Bits(0, 1).Finish();
}

// A scaling list's deltas lie within -128..127: one outside (a fuzzer's
// near 2^31 overflowed the sum) makes the parameter set damage.
TEST(ParameterSets, ScalingListDeltasOutsideTheirRangeAreDamage) {
    const struct { int32_t delta; bool valid; } cases[] = {
        {0, true}, {127, true}, {-128, true}, {128, false}, {-129, false}, {2147483647, false}, {-2147483647, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> sps = SpsWithScalingDelta(c.delta);
        StreamFormat format;
        EXPECT_EQ(ParseH264SequenceParameterSet(sps.data(), sps.size(), format), c.valid) << c.delta;
        if (c.valid) EXPECT_EQ(format.width, 352u) << c.delta;
    }
}

// Feeds units; returns each chunk handed out as (units in it, keyframe).
std::vector<std::pair<size_t, bool>> Chunks(AccessUnitBuilder& builder, const Units& units) {
    std::vector<std::pair<size_t, bool>> chunks;
    auto take = [&]() {
        const std::vector<uint8_t> bytes = Flatten(builder.Completed());
        size_t count = 0;
        for (size_t i = 0; i + 3 < bytes.size(); ++i) count += bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1;
        chunks.emplace_back(count, builder.CompletedIsKeyframe());
    };
    for (const auto& unit : units)
        if (builder.Add(unit.data(), unit.size())) take();
    if (builder.Finish()) take();
    return chunks;
}

TEST(AccessUnitBuilder, FieldPairsAndSlicesOfOnePictureShareAChunk) {
    AccessUnitBuilder builder(Codec::H264);
    const std::vector<uint8_t> aud = {0x09, 0xF0};
    const Units units = {
        Sps(false), Pps(0),
        SliceUnit({true, 0, 0, 0, 0}), SliceUnit({true, 99, 0, 0, 0}),  // IDR top field in two slices
        aud, SliceUnit({false, 0, 0, 1, 1}),                             // its bottom field, after a delimiter
        aud, SliceUnit({false, 0, 1, 2, 0}), aud, SliceUnit({false, 0, 1, 3, 1}),  // the next pair
        aud, SliceUnit({false, 0, 2, 4, 0}),                             // a top field whose pair is lost
        aud, SliceUnit({false, 0, 3, 6, 0}), SliceUnit({false, 0, 3, 7, 1}),
    };
    EXPECT_EQ(Chunks(builder, units), (std::vector<std::pair<size_t, bool>>{{6, true}, {4, false}, {2, false}, {3, false}}));
    EXPECT_EQ(builder.DroppedUnits(), 0u);
}

TEST(AccessUnitBuilder, DropsUnitsThatAreNotWhatTheyClaimAndPicturesBeforeTheFirstKeyframe) {
    AccessUnitBuilder builder(Codec::H264);
    const Units units = {
        Sps(true), Pps(0),
        SliceUnit({false, 0, 5, 2, -1}),              // mid-GOP start: dropped, its parameter sets kept
        {0x06, 0x5F, 0x12},                           // an SEI that does not parse
        {0x09, 0x12, 0x34},                           // nor does this delimiter
        {0x67, 0x00},                                 // nor this SPS
        SliceUnit({false, 0, 6, 4, -1, 3}),           // names a PPS never seen
        {0x65, 0x5F, 0x12, 0x34, 0x56},               // "IDR" from a recorder header: a P slice type
        SliceUnit({true, 0, 0, 0, -1}),               // the first keyframe
        SliceUnit({false, 7, 1, 2, -1}),              // a picture whose first slice is lost
        SliceUnit({false, 0, 1, 2, -1}),
    };
    const auto chunks = Chunks(builder, units);
    EXPECT_EQ(chunks, (std::vector<std::pair<size_t, bool>>{{3, true}, {1, false}}));
    EXPECT_EQ(builder.DroppedLeadingPictures(), 1u);
    EXPECT_EQ(builder.DroppedUnits(), 6u);
}

}  // namespace
