/*
 * Keeps the parameter sets of one stream in tables by id and reads slice headers against them. A
 * slice names a picture parameter set, which names a sequence parameter set, and that one gives
 * the bit widths needed to read on; both must therefore be added before the slice is read. Adding
 * a set changes the tables, while reading a slice leaves them alone and writes its result to the
 * caller's SliceHeader. Two such results then go to the static comparison that finds picture
 * boundaries. The SEI and delimiter checks stand apart and use no stored state.
 */
#include "transcoda/video/SliceHeaders.h"

#include <vector>

#include "transcoda/formats/NalUnitTypes.h"
#include "transcoda/video/BitReader.h"

namespace {

// Parameter set kinds, the first half of a ParameterSetKey.
enum Kind { kVps = 0, kSps = 1, kPps = 2 };

// Reads the first byte without a size check, so callers test the size before asking for the type.
int H264Type(const uint8_t* unit) { return h264::TypeOf(unit[0]); }
int H265Type(const uint8_t* unit) { return h265::TypeOf(unit[0]); }

// The payload's last byte holds the stop bit; nothing but zeros may follow it.
bool EndsWithStopBit(const uint8_t* unit, size_t size) { return size > 0 && unit[size - 1] != 0; }

}  // namespace

bool ParameterSetStore::AddParameterSet(const uint8_t* unit, size_t size, ParameterSetKey& key) {
    return m_codec == Codec::H264 ? AddH264(unit, size, key) : AddH265(unit, size, key);
}

// Writes the key and the table only once the whole unit has passed its checks, so a refused unit
// leaves the earlier set of that id in force.
bool ParameterSetStore::AddH264(const uint8_t* unit, size_t size, ParameterSetKey& key) {
    if (size < 2 || !EndsWithStopBit(unit, size)) return false;
    const int type = H264Type(unit);
    if (type == h264::kSequenceParameterSet) {
        H264Sps sps;
        if (!ParseH264SequenceParameterSet(unit, size, sps.format, &sps.fields)) return false;
        // A set with the same id replaces the old one, and picture parameter sets that name this
        // id use the new one from the next slice on.
        m_h264Sps.Set(sps.fields.id, sps);
        key = {kSps, sps.fields.id};
        return true;
    }
    // Type 8 is H.264's picture parameter set. It is accepted even when its sequence parameter set
    // has not arrived, because the two are joined only when a slice is read.
    if (type != 8) return false;
    BitReader bits(unit + 1, size - 1);
    const uint32_t ppsId = bits.UnsignedGolomb();
    H264Pps pps;
    pps.spsId = bits.UnsignedGolomb();
    bits.Skip(1);  // entropy_coding_mode_flag
    pps.bottomFieldPicOrderPresent = bits.Bit() != 0;
    const uint32_t sliceGroups = bits.UnsignedGolomb() + 1;
    if (bits.Overrun() || ppsId > 255 || pps.spsId > 31 || sliceGroups > 8) return false;
    // The slice group map has no use here, but its length varies with its type, so it must be
    // stepped over exactly or the fields behind it would be read from the wrong bits.
    if (sliceGroups > 1) {
        const uint32_t mapType = bits.UnsignedGolomb();
        if (mapType == 0) {
            for (uint32_t i = 0; i < sliceGroups; ++i) bits.UnsignedGolomb();
        } else if (mapType == 2) {
            for (uint32_t i = 0; i + 1 < sliceGroups; ++i) {
                bits.UnsignedGolomb();
                bits.UnsignedGolomb();
            }
        } else if (mapType >= 3 && mapType <= 5) {
            bits.Skip(1);
            bits.UnsignedGolomb();
        } else if (mapType == 6) {
            const uint32_t units = bits.UnsignedGolomb() + 1;
            // An id takes just enough bits to number the groups: 3 groups need 2 bits, 8 groups
            // need 3.
            int bitsPerId = 0;
            while ((1u << bitsPerId) < sliceGroups) ++bitsPerId;
            // Bounds the loop below, which a count read from random bytes could otherwise keep
            // running for billions of turns.
            if (units > (1u << 20)) return false;
            for (uint32_t i = 0; i < units; ++i) bits.Skip(bitsPerId);
        } else if (mapType > 6) {
            return false;
        }
    }
    // The values from here on are not stored; their ranges help to tell a real parameter set from
    // bytes that merely resemble one.
    const uint32_t refIdx0 = bits.UnsignedGolomb();
    const uint32_t refIdx1 = bits.UnsignedGolomb();
    bits.Skip(1);                                  // weighted_pred_flag
    const uint32_t weightedBipred = bits.Bits(2);  // weighted_bipred_idc
    const int32_t qp = bits.SignedGolomb();
    const int32_t qs = bits.SignedGolomb();
    const int32_t chromaQp = bits.SignedGolomb();
    bits.Skip(3);  // deblocking control, constrained intra, redundant_pic_cnt
    // The lower limit of qp reaches 36 below -26, six for each bit of depth above 8 up to 14, as
    // the actual depth is in a sequence parameter set that may not be known yet.
    if (bits.Overrun() || refIdx0 > 31 || refIdx1 > 31 || weightedBipred > 2 || qp < -26 - 36 || qp > 25 ||
        qs < -26 || qs > 25 || chromaQp < -12 || chromaQp > 12)
        return false;
    m_h264Pps.Set(ppsId, pps);
    key = {kPps, ppsId};
    return true;
}

bool ParameterSetStore::AddH265(const uint8_t* unit, size_t size, ParameterSetKey& key) {
    if (size < 3 || !EndsWithStopBit(unit, size)) return false;
    const int type = H265Type(unit);
    BitReader bits(unit + 2, size - 2);
    if (type == h265::kVideoParameterSet) {
        const uint32_t id = bits.Bits(4);
        // With the 4-bit id these 12 bits fill two bytes, which puts the reserved 0xFFFF marker
        // next.
        bits.Skip(2 + 6 + 3 + 1);
        if (bits.Bits(16) != 0xFFFF || bits.Overrun()) return false;  // vps_reserved_0xffff_16bits
        // Just the presence of the id is noted, as slices are read without anything from this set.
        m_h265Vps.Set(id, true);
        key = {kVps, id};
        return true;
    }
    if (type == h265::kSequenceParameterSet) {
        H265Sps sps;
        if (!ParseH265SequenceParameterSet(unit, size, sps.format, &sps.fields) || sps.fields.pictureSizeInCtbs == 0)
            return false;
        m_h265Sps.Set(sps.fields.id, sps);
        key = {kSps, sps.fields.id};
        return true;
    }
    // Type 34 is H.265's picture parameter set. Fields up to the initial qp are read, and those a
    // slice header depends on are kept.
    if (type != 34) return false;
    const uint32_t ppsId = bits.UnsignedGolomb();
    H265Pps pps;
    pps.spsId = bits.UnsignedGolomb();
    pps.dependentSliceSegments = bits.Bit() != 0;
    pps.outputFlagPresent = bits.Bit() != 0;
    pps.extraSliceHeaderBits = bits.Bits(3);
    bits.Skip(2);  // sign data hiding, cabac_init_present
    const uint32_t refIdx0 = bits.UnsignedGolomb();
    const uint32_t refIdx1 = bits.UnsignedGolomb();
    const int32_t qp = bits.SignedGolomb();
    if (bits.Overrun() || ppsId > 63 || pps.spsId > 15 || refIdx0 > 14 || refIdx1 > 14 || qp < -26 - 48 || qp > 25)
        return false;
    m_h265Pps.Set(ppsId, pps);
    key = {kPps, ppsId};
    return true;
}

bool ParameterSetStore::ReadSlice(const uint8_t* unit, size_t size, SliceHeader& slice) const {
    return m_codec == Codec::H264 ? ReadH264Slice(unit, size, slice) : ReadH265Slice(unit, size, slice);
}

// Expects a slice unit, as the type itself is not checked. The result is reset first and may be
// partly filled when false is returned.
bool ParameterSetStore::ReadH264Slice(const uint8_t* unit, size_t size, SliceHeader& slice) const {
    if (size < 2) return false;
    const int type = H264Type(unit);
    slice = SliceHeader();
    // Bits 5 and 6 hold nal_ref_idc: 0x65 gives 0x60, a reference, while 0x01 gives 0.
    slice.referenced = (unit[0] & 0x60) != 0;
    slice.idr = type == h264::kIdrSlice;
    BitReader bits(unit + 1, size - 1);
    slice.firstMacroblock = bits.UnsignedGolomb();
    const uint32_t sliceType = bits.UnsignedGolomb();
    slice.ppsId = bits.UnsignedGolomb();
    if (bits.Overrun() || sliceType > 9) return false;
    // An IDR picture is intra coded, and always a reference.
    if (slice.idr && ((sliceType % 5) != 2 && (sliceType % 5) != 4)) return false;
    if (slice.idr && !slice.referenced) return false;
    const H264Pps* pps = m_h264Pps.Find(slice.ppsId);
    if (pps == nullptr) return false;
    const H264Sps* sps = m_h264Sps.Find(pps->spsId);
    if (sps == nullptr) return false;
    const SequenceFields& seq = sps->fields;
    if (seq.separateColourPlane) bits.Skip(2);
    // The width of frame_num comes from the sequence parameter set, so a wrong set would shift
    // this field and those after it.
    slice.frameNum = bits.Bits(static_cast<int>(seq.log2MaxFrameNum));
    if (!seq.frameMbsOnly) {
        slice.fieldPicture = bits.Bit() != 0;
        if (slice.fieldPicture) slice.bottomField = bits.Bit() != 0;
    }
    if (slice.idr) {
        slice.idrPicId = bits.UnsignedGolomb();
        if (slice.frameNum != 0 || slice.idrPicId > 65535) return false;
    }
    slice.nalType = type;
    slice.pocType = static_cast<int>(seq.pocType);
    slice.pocBits = seq.log2MaxPocLsb;
    // Type 2 derives the order from frame_num and puts nothing in the slice, so the order fields
    // keep their zeros and pocRead stays false.
    if (seq.pocType == 0) {
        slice.pocLsb = bits.Bits(static_cast<int>(seq.log2MaxPocLsb));
        slice.pocRead = true;
        if (pps->bottomFieldPicOrderPresent && !slice.fieldPicture) slice.deltaPocBottom = bits.SignedGolomb();
    } else if (seq.pocType == 1 && !seq.deltaPicOrderAlwaysZero) {
        slice.deltaPoc[0] = bits.SignedGolomb();
        if (pps->bottomFieldPicOrderPresent && !slice.fieldPicture) slice.deltaPoc[1] = bits.SignedGolomb();
    }
    // A field has half the macroblocks of its frame: 8160 for a 1920x1088 frame, 4080 for one
    // field.
    const uint32_t macroblocks = slice.fieldPicture ? seq.pictureSizeInMbs / 2 : seq.pictureSizeInMbs;
    if (bits.Overrun() || slice.firstMacroblock >= macroblocks) return false;
    slice.firstSliceOfPicture = slice.firstMacroblock == 0;
    slice.width = sps->format.width;
    slice.height = sps->format.height;
    return true;
}

// Like its H.264 counterpart it resets the result and follows the ids to the sequence parameter
// set, but it also accepts dependent segments, whose headers give no picture order.
bool ParameterSetStore::ReadH265Slice(const uint8_t* unit, size_t size, SliceHeader& slice) const {
    if (size < 3) return false;
    const int type = H265Type(unit);
    slice = SliceHeader();
    slice.idr = type >= h265::kBlaWLp && type <= h265::kReservedIrapLast;  // IRAP
    BitReader bits(unit + 2, size - 2);
    slice.firstSliceOfPicture = bits.Bit() != 0;
    if (slice.idr) bits.Skip(1);  // no_output_of_prior_pics_flag
    slice.ppsId = bits.UnsignedGolomb();
    if (bits.Overrun() || slice.ppsId > 63) return false;
    const H265Pps* pps = m_h265Pps.Find(slice.ppsId);
    if (pps == nullptr) return false;
    const H265Sps* sps = m_h265Sps.Find(pps->spsId);
    if (sps == nullptr) return false;
    bool dependent = false;
    if (!slice.firstSliceOfPicture) {
        if (pps->dependentSliceSegments) dependent = bits.Bit() != 0;
        // The address is as wide as the block count demands: 510 blocks take 9 bits. Zero is
        // refused because that address belongs to the first segment of a picture.
        int addressBits = 0;
        while ((1u << addressBits) < sps->fields.pictureSizeInCtbs) ++addressBits;
        const uint32_t address = bits.Bits(addressBits);
        if (bits.Overrun() || address == 0 || address >= sps->fields.pictureSizeInCtbs) return false;
    }
    slice.nalType = type;
    // The header stores the temporal layer plus one, so a second byte of 0x01 means layer 0.
    slice.temporalId = (unit[1] & 0x07) - 1;
    slice.pocBits = sps->fields.log2MaxPocLsb;
    if (!dependent) {
        bits.Skip(static_cast<int>(pps->extraSliceHeaderBits));
        bits.UnsignedGolomb();  // slice_type
        if (pps->outputFlagPresent) bits.Skip(1);
        if (sps->fields.separateColourPlane) bits.Skip(2);
        // IDR pictures carry no lsb; theirs stays 0 with pocRead false.
        if (type != h265::kIdrWRadl && type != h265::kIdrNLp) {
            slice.pocLsb = bits.Bits(static_cast<int>(sps->fields.log2MaxPocLsb));
            // Running out of bits here does not refuse the slice; pocRead tells whether pocLsb can
            // be used.
            slice.pocRead = !bits.Overrun();
        }
    }
    slice.width = sps->format.width;
    slice.height = sps->format.height;
    return true;
}

// H.264 has no flag for a new picture, so a difference in any of these fields marks one. Fields a
// slice did not carry hold their defaults and compare equal. idrPicId counts only between two IDR
// slices, since others do not have it.
bool ParameterSetStore::StartsNewPicture(Codec codec, const SliceHeader& previous, const SliceHeader& next) {
    if (codec == Codec::H265) return next.firstSliceOfPicture;
    return next.frameNum != previous.frameNum || next.ppsId != previous.ppsId ||
           next.fieldPicture != previous.fieldPicture || next.bottomField != previous.bottomField ||
           next.referenced != previous.referenced || next.idr != previous.idr ||
           (next.idr && previous.idr && next.idrPicId != previous.idrPicId) || next.pocLsb != previous.pocLsb ||
           next.deltaPocBottom != previous.deltaPocBottom || next.deltaPoc[0] != previous.deltaPoc[0] ||
           next.deltaPoc[1] != previous.deltaPoc[1];
}

namespace {
// The payload without emulation-prevention bytes.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    // Carries state from byte to byte, so the bytes must pass through it in order: 00 00 03 01
    // comes out as 00 00 01.
    EmulationPrevention escapes;
    for (size_t i = 0; i < size; ++i) {
        if (!escapes.Drops(data[i])) out.push_back(data[i]);
    }
    return out;
}
}  // namespace

bool IsWellFormedSei(const uint8_t* unit, size_t size, size_t headerSize) {
    if (size <= headerSize) return false;
    // Message lengths count bytes without the escapes, so the walk needs the unescaped payload.
    const std::vector<uint8_t> payload = Unescape(unit + headerSize, size - headerSize);
    size_t at = 0;
    // At least one message is required: a lone stop byte is taken as a type with no length after
    // it, and refused.
    do {
        // Both numbers are sums of bytes that go on while a byte is 0xFF: FF 05 means 260.
        uint32_t type = 0, length = 0;
        while (at < payload.size() && payload[at] == 0xFF) type += payload[at++];
        if (at >= payload.size()) return false;
        type += payload[at++];
        while (at < payload.size() && payload[at] == 0xFF) length += payload[at++];
        if (at >= payload.size()) return false;
        length += payload[at++];
        // Compares with what is left rather than adding to the position, so a huge length cannot
        // wrap around.
        if (length > payload.size() - at) return false;
        at += length;
    } while (at < payload.size() && payload[at] != 0x80);
    // rbsp_trailing_bits: the stop bit, then nothing.
    return at + 1 == payload.size() && payload[at] == 0x80;
}

bool IsWellFormedDelimiter(const uint8_t* unit, size_t size, size_t headerSize) {
    // One byte: a three-bit picture type, the stop bit, four zero bits.
    return size == headerSize + 1 && (unit[headerSize] & 0x1F) == 0x10 && (unit[headerSize] >> 5) <= 7;
}
