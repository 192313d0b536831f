/*
 * Reads H.264 and H.265 parameter sets bit by bit for the picture size, the picture rate and the
 * fields other code asks for. The syntax has no index, so whatever stands ahead of a wanted field
 * must be consumed at exactly its coded length, which is the work of the Skip helpers. Both
 * sequence parameter set parsers collect fields in a local copy and hand it over only after the
 * checks it depends on. LearnStreamFormat picks the parser from the unit's header, and a rate
 * already learnt from an H.265 VPS is kept over the SPS's.
 */
#include "transcoda/video/ParameterSets.h"

#include "transcoda/formats/NalUnitTypes.h"
#include "transcoda/formats/Numbers.h"
#include "transcoda/video/BitReader.h"

namespace {

// Reasonable bounds that reject garbage parsed as a parameter set.
constexpr uint32_t kMaxDimension = 16384;

// Reduces before the 32-bit check, so a large pair still passes when its lowest terms fit: 60000
// over 2002 becomes 30000 over 1001. A zero on either side, or a pair still too large, leaves the
// earlier rate in place.
void SetRate(StreamFormat& format, uint64_t rate, uint64_t scale) {
    if (rate == 0 || scale == 0) return;
    const uint64_t a = GreatestCommonDivisor(rate, scale);
    rate /= a;
    scale /= a;
    if (rate > 0xFFFFFFFFu || scale > 0xFFFFFFFFu) return;
    format.rate = static_cast<uint32_t>(rate);
    format.scale = static_cast<uint32_t>(scale);
}

// The picture size less the cropping edges (left, right, top, bottom), each
// counted in units of unitX / unitY; false when nothing would be left.
bool SetCroppedSize(StreamFormat& format, Codec codec, uint32_t width, uint32_t height, uint32_t unitX, uint32_t unitY,
                    const uint32_t (&edges)[4]) {
    // The sums are made in 64 bits because edges from a damaged stream could wrap 32 bits and slip
    // under the size check. For 1920x1088 with a bottom edge of 4 in units of 2, cropY is 8 and
    // the height becomes 1080.
    const uint64_t cropX = uint64_t{unitX} * (uint64_t{edges[0]} + edges[1]);
    const uint64_t cropY = uint64_t{unitY} * (uint64_t{edges[2]} + edges[3]);
    if (cropX >= width || cropY >= height) return false;
    format.codec = codec;
    format.width = width - static_cast<uint32_t>(cropX);
    format.height = height - static_cast<uint32_t>(cropY);
    return true;
}

// A scaling list's deltas lie within -128..127; one outside is damage (and,
// near 2^31, would overflow the sum).
bool SkipH264ScalingList(BitReader& bits, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0 the stream codes no more deltas for this list, so the remaining rounds
        // must read nothing.
        if (next != 0) {
            const int32_t delta = bits.SignedGolomb();
            if (delta < -128 || delta > 127) return false;
            // Adding 256 keeps the left side of % from going negative: last 8 with delta -10 gives
            // 254.
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

// The timing part of the VUI is all this reads; what precedes it is skipped.
bool ReadVuiTiming(BitReader& bits, bool hevc, uint32_t& unitsInTick, uint32_t& timeScale, bool* fieldSeq = nullptr) {
    if (bits.Bit()) {  // aspect_ratio_info_present_flag
        // The value 255 announces an explicit aspect ratio, a 16-bit width and a 16-bit height.
        if (bits.Bits(8) == 255) bits.Skip(32);
    }
    if (bits.Bit()) bits.Skip(1);  // overscan
    if (bits.Bit()) {              // video_signal_type
        bits.Skip(4);
        if (bits.Bit()) bits.Skip(24);
    }
    if (bits.Bit()) {  // chroma_loc_info
        bits.UnsignedGolomb();
        bits.UnsignedGolomb();
    }
    if (hevc) {
        bits.Skip(1);  // neutral_chroma
        const bool fields = bits.Bit() != 0;
        // Stored before the timing flag is read, so the caller gets it even when this returns
        // false for want of timing.
        if (fieldSeq != nullptr) *fieldSeq = fields;
        bits.Skip(1);  // frame_field_info_present
        if (bits.Bit()) {  // default_display_window
            for (int i = 0; i < 4; ++i) bits.UnsignedGolomb();
        }
    }
    if (!bits.Bit()) return false;  // timing_info_present_flag
    unitsInTick = bits.Bits(32);
    timeScale = bits.Bits(32);
    return !bits.Overrun();
}

// The flags of all sub-layers come before the first sub-layer's data, so they are kept for a
// second pass. The callers refuse a maxSubLayersMinus1 above 6, which keeps the indexes inside the
// arrays.
void SkipProfileTierLevel(BitReader& bits, uint32_t maxSubLayersMinus1) {
    bits.Skip(96);  // general profile, tier, flags and level
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = bits.Bit() != 0;
        levelPresent[i] = bits.Bit() != 0;
    }
    // With one or more extra sub-layers the flag pairs are padded to 8: for 2 of them, 6 pairs or
    // 12 bits are skipped.
    if (maxSubLayersMinus1 > 0) bits.Skip(2 * static_cast<int>(8 - maxSubLayersMinus1));
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) bits.Skip(88);
        if (levelPresent[i]) bits.Skip(8);
    }
}

// The decoded-picture-buffer sizes of the sub-layers, in the VPS and the SPS.
void SkipSubLayerOrdering(BitReader& bits, uint32_t maxSubLayersMinus1) {
    // With the flag at 0 only the highest sub-layer's three values are coded, so the loop starts
    // at the end and runs once.
    const bool orderingForAll = bits.Bit() != 0;
    for (uint32_t i = orderingForAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        for (int j = 0; j < 3; ++j) bits.UnsignedGolomb();
    }
}

// The length of a predicted set depends on how many deltas the set before it has, so that number
// is kept for each set. The caller must hold count to 64, the size of deltaPocs.
bool SkipH265ShortTermRefPicSets(BitReader& bits, uint32_t count) {
    uint32_t deltaPocs[64] = {};
    for (uint32_t index = 0; index < count; ++index) {
        const bool predicted = index != 0 && bits.Bit() != 0;
        if (predicted) {
            bits.Skip(1);  // delta_rps_sign
            bits.UnsignedGolomb();
            uint32_t used = 0;
            // The bound is inclusive because the previous set's own picture has an entry too: 3
            // deltas mean 4 entries.
            for (uint32_t j = 0; j <= deltaPocs[index - 1]; ++j) {
                const bool usedByCurrent = bits.Bit() != 0;
                // The second flag is in the stream only when the first is 0; the short circuit
                // avoids taking a bit that belongs to the next entry.
                const bool useDelta = usedByCurrent || bits.Bit() != 0;
                used += useDelta ? 1 : 0;
            }
            deltaPocs[index] = used;
        } else {
            const uint32_t negative = bits.UnsignedGolomb();
            const uint32_t positive = bits.UnsignedGolomb();
            if (negative > 16 || positive > 16) return false;
            for (uint32_t j = 0; j < negative + positive; ++j) {
                bits.UnsignedGolomb();
                bits.Skip(1);
            }
            deltaPocs[index] = negative + positive;
        }
        // Checked after each set, so a truncated unit stops here instead of passing as a run of
        // zeros.
        if (bits.Overrun()) return false;
    }
    return true;
}

}  // namespace

// When this returns false, neither format nor fields has been written: SetCroppedSize is the last
// check that can fail, and it writes only on success. Absent or unreadable timing is no failure
// and leaves the rate alone.
bool ParseH264SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format, SequenceFields* fields) {
    SequenceFields read;
    if (size < 4 || (nal[0] & 0x80) != 0 || (nal[0] & 0x1F) != 7) return false;
    BitReader bits(nal + 1, size - 1);
    const uint32_t profile = bits.Bits(8);
    bits.Skip(16);  // constraint flags, level
    read.id = bits.UnsignedGolomb();
    if (read.id > 31) return false;
    // Profiles outside the switch code no chroma format, which means 4:2:0, value 1.
    uint32_t chromaFormat = 1;
    bool separateColourPlanes = false;
    switch (profile) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
        case 134: case 135:
            chromaFormat = bits.UnsignedGolomb();
            if (chromaFormat > 3) return false;
            if (chromaFormat == 3) separateColourPlanes = bits.Bit() != 0;
            read.bitDepthLuma = bits.UnsignedGolomb() + 8;
            read.bitDepthChroma = bits.UnsignedGolomb() + 8;
            bits.Skip(1);
            if (bits.Bit()) {
                // The first six lists are 4x4 with 16 entries and the others 8x8 with 64; 4:4:4
                // has 12 lists because its chroma planes get 8x8 lists as well.
                for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i) {
                    if (bits.Bit() && !SkipH264ScalingList(bits, i < 6 ? 16 : 64)) return false;
                }
            }
            break;
        default: break;
    }
    read.log2MaxFrameNum = bits.UnsignedGolomb() + 4;
    const uint32_t pocType = bits.UnsignedGolomb();
    if (read.log2MaxFrameNum > 16) return false;
    if (pocType == 0) {
        read.log2MaxPocLsb = bits.UnsignedGolomb() + 4;
        if (read.log2MaxPocLsb > 16) return false;
    } else if (pocType == 1) {
        read.deltaPicOrderAlwaysZero = bits.Bit() != 0;
        bits.SignedGolomb();
        bits.SignedGolomb();
        const uint32_t cycle = bits.UnsignedGolomb();
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i) bits.SignedGolomb();
    } else if (pocType != 2) {
        return false;
    }
    bits.UnsignedGolomb();  // max_num_ref_frames
    bits.Skip(1);
    const uint32_t widthInMbs = bits.UnsignedGolomb() + 1;
    const uint32_t heightInMapUnits = bits.UnsignedGolomb() + 1;
    const uint32_t frameMbsOnly = bits.Bit();
    if (!frameMbsOnly) bits.Skip(1);
    bits.Skip(1);  // direct_8x8_inference
    uint32_t crop[4] = {};
    if (bits.Bit()) {
        for (uint32_t& edge : crop) edge = bits.UnsignedGolomb();
    }
    if (bits.Overrun() || widthInMbs * 16 > kMaxDimension || heightInMapUnits * 16 > kMaxDimension) return false;
    read.pocType = pocType;
    read.chromaFormat = chromaFormat;
    read.frameMbsOnly = frameMbsOnly != 0;
    read.separateColourPlane = separateColourPlanes;
    // Without frameMbsOnly a map unit spans two macroblock rows, so the height doubles: 120 by 34
    // map units make 8160 macroblocks and 1088 lines.
    read.pictureSizeInMbs = widthInMbs * heightInMapUnits * (2 - frameMbsOnly);

    // Planes coded separately are each handled like monochrome, so cropping then counts single
    // samples across.
    const uint32_t chromaArrayType = separateColourPlanes ? 0 : chromaFormat;
    const uint32_t cropUnitX = chromaArrayType == 0 ? 1 : (chromaArrayType == 3 ? 1 : 2);
    // For 4:2:0 the vertical unit is 2 lines in frame-only streams and 4 otherwise, so a bottom
    // edge of 2 in the latter removes 8 lines.
    const uint32_t cropUnitY = (chromaArrayType == 1 ? 2 : 1) * (2 - frameMbsOnly);
    if (!SetCroppedSize(format, Codec::H264, widthInMbs * 16, (2 - frameMbsOnly) * heightInMapUnits * 16, cropUnitX,
                        cropUnitY, crop))
        return false;
    uint32_t unitsInTick = 0, timeScale = 0;
    // A timeScale of 50 with unitsInTick 1 gives 50 over 2, or 25 pictures a second. The factor
    // 2ull widens the product, so a large unitsInTick does not wrap.
    if (bits.Bit() && ReadVuiTiming(bits, false, unitsInTick, timeScale)) {
        SetRate(format, timeScale, 2ull * unitsInTick);  // a frame is two field ticks
    }
    if (fields != nullptr) *fields = read;
    return true;
}

bool ParseH265SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format, SequenceFields* fields) {
    SequenceFields read;
    if (size < 6 || (nal[0] & 0x80) != 0 || ((nal[0] >> 1) & 0x3F) != 33) return false;
    // The H.265 unit header takes two bytes, against one in H.264.
    BitReader bits(nal + 2, size - 2);
    bits.Skip(4);  // sps_video_parameter_set_id
    const uint32_t maxSubLayersMinus1 = bits.Bits(3);
    if (maxSubLayersMinus1 > 6) return false;
    read.maxSubLayers = maxSubLayersMinus1 + 1;
    read.temporalIdNesting = bits.Bit() != 0;
    SkipProfileTierLevel(bits, maxSubLayersMinus1);
    read.id = bits.UnsignedGolomb();
    if (read.id > 15) return false;
    const uint32_t chromaFormat = bits.UnsignedGolomb();
    if (chromaFormat > 3) return false;
    read.chromaFormat = chromaFormat;
    if (chromaFormat == 3) read.separateColourPlane = bits.Bit() != 0;
    const uint32_t width = bits.UnsignedGolomb();
    const uint32_t height = bits.UnsignedGolomb();
    uint32_t window[4] = {};
    if (bits.Bit()) {
        for (uint32_t& edge : window) edge = bits.UnsignedGolomb();
    }
    if (bits.Overrun() || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
    // Chroma is halved across in 4:2:0 and 4:2:2 but halved down only in 4:2:0, and the window
    // edges count in chroma samples.
    const uint32_t subWidth = (chromaFormat == 1 || chromaFormat == 2) ? 2 : 1;
    const uint32_t subHeight = chromaFormat == 1 ? 2 : 1;
    if (!SetCroppedSize(format, Codec::H265, width, height, subWidth, subHeight, window)) return false;

    read.bitDepthLuma = bits.UnsignedGolomb() + 8;
    read.bitDepthChroma = bits.UnsignedGolomb() + 8;
    // The rest is read only to reach the VUI's timing information.
    const uint32_t log2MaxPocLsb = bits.UnsignedGolomb() + 4;
    if (log2MaxPocLsb > 16) return false;
    read.log2MaxPocLsb = log2MaxPocLsb;
    SkipSubLayerOrdering(bits, maxSubLayersMinus1);
    const uint32_t log2MinBlock = bits.UnsignedGolomb() + 3;
    const uint32_t log2Ctb = log2MinBlock + bits.UnsignedGolomb();
    for (int i = 0; i < 4; ++i) bits.UnsignedGolomb();  // transform sizes and depths
    // Coding tree blocks are 16, 32 or 64 samples wide; this also bounds the shift below.
    if (bits.Overrun() || log2Ctb < 4 || log2Ctb > 6) return false;
    const uint32_t ctbSize = 1u << log2Ctb;
    // Rounded up, since partial blocks at the right and bottom count: 1920x1080 with 64-sample
    // blocks gives 30 by 17, or 510.
    read.pictureSizeInCtbs = ((width + ctbSize - 1) / ctbSize) * ((height + ctbSize - 1) / ctbSize);
    // Handed over here because nothing below adds to it; from this point a set that cannot be
    // followed costs only the timing and field flag, so the exits return true.
    if (fields != nullptr) *fields = read;
    if (bits.Bit() && bits.Bit()) {                      // scaling lists present in the SPS
        for (int sizeId = 0; sizeId < 4; ++sizeId) {
            // The largest size codes only matrices 0 and 3, hence the step of 3.
            for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
                if (!bits.Bit()) {
                    bits.UnsignedGolomb();
                } else {
                    const int coefficients = sizeId == 0 ? 16 : 64;
                    // The two larger sizes code a separate DC value ahead of their 64
                    // coefficients.
                    if (sizeId > 1) bits.SignedGolomb();
                    for (int k = 0; k < coefficients; ++k) bits.SignedGolomb();
                }
            }
        }
    }
    bits.Skip(2);      // amp, sample adaptive offset
    if (bits.Bit()) {  // pcm
        bits.Skip(8);
        bits.UnsignedGolomb();
        bits.UnsignedGolomb();
        bits.Skip(1);
    }
    const uint32_t shortTermSets = bits.UnsignedGolomb();
    if (shortTermSets > 64 || !SkipH265ShortTermRefPicSets(bits, shortTermSets)) return true;
    if (bits.Bit()) {  // long-term reference pictures
        const uint32_t count = bits.UnsignedGolomb();
        if (count > 32) return true;
        // Each entry is an lsb of log2MaxPocLsb bits and one flag, so 9 bits when that is 8.
        for (uint32_t i = 0; i < count; ++i) bits.Skip(static_cast<int>(log2MaxPocLsb) + 1);
    }
    bits.Skip(2);  // temporal mvp, strong intra smoothing
    uint32_t unitsInTick = 0, timeScale = 0;
    bool fieldSeq = false;
    const bool timed = bits.Bit() && ReadVuiTiming(bits, true, unitsInTick, timeScale, &fieldSeq);
    format.fieldPictures = fieldSeq;
    // One tick is one picture here, so unitsInTick is not doubled as it is for H.264.
    if (timed && format.rate == 0) SetRate(format, timeScale, unitsInTick);
    return true;
}

// The result rests on format.rate, so a rate left in from before would count as success;
// LearnStreamFormat passes a fresh StreamFormat.
bool ParseH265VideoParameterSetTiming(const uint8_t* nal, size_t size, StreamFormat& format) {
    if (size < 6 || ((nal[0] >> 1) & 0x3F) != 32) return false;
    BitReader bits(nal + 2, size - 2);
    bits.Skip(12);  // id, base layer flags, max layers
    const uint32_t maxSubLayersMinus1 = bits.Bits(3);
    if (maxSubLayersMinus1 > 6) return false;
    bits.Skip(17);  // temporal id nesting, reserved 0xFFFF
    SkipProfileTierLevel(bits, maxSubLayersMinus1);
    SkipSubLayerOrdering(bits, maxSubLayersMinus1);
    const uint32_t maxLayerId = bits.Bits(6);
    const uint32_t layerSets = bits.UnsignedGolomb();
    if (layerSets > 1023) return false;
    // Layer set 0 is implied and not coded, so counting starts at 1; each coded set has one flag
    // for every layer id from 0 to maxLayerId.
    for (uint32_t i = 1; i <= layerSets; ++i) bits.Skip(static_cast<int>(maxLayerId) + 1);
    if (!bits.Bit()) return false;
    const uint32_t unitsInTick = bits.Bits(32);
    const uint32_t timeScale = bits.Bits(32);
    if (bits.Overrun()) return false;
    SetRate(format, timeScale, unitsInTick);
    return format.rate != 0;
}

// The codec is told from the header byte alone, with H.264 tried first: 0x67 is its type 7, while
// 0x40 and 0x42 are H.265 types 32 and 33. True means a sequence parameter set was read; a VPS
// gives a rate but no size, so it returns false.
bool LearnStreamFormat(const uint8_t* unit, size_t size, StreamFormat& format) {
    if (size < 2) return false;
    if (h264::TypeOf(unit[0]) == h264::kSequenceParameterSet && (unit[0] & 0x80) == 0)
        return ParseH264SequenceParameterSet(unit, size, format);
    const int type = h265::TypeOf(unit[0]);
    if (type == h265::kVideoParameterSet) {
        // Parsed into a separate format, so a VPS without usable timing leaves the known rate
        // alone.
        StreamFormat timing;
        if (ParseH265VideoParameterSetTiming(unit, size, timing)) {
            format.rate = timing.rate;
            format.scale = timing.scale;
        }
        return false;
    }
    // A second header byte of 0x01 means layer 0 and temporal id 0, so sets of other layers do not
    // replace the base layer's size.
    if (type == h265::kSequenceParameterSet && unit[1] == 0x01) return ParseH265SequenceParameterSet(unit, size, format);
    return false;
}

