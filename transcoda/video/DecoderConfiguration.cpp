#include "transcoda/video/DecoderConfiguration.h"

#include "transcoda/formats/NalUnitTypes.h"
#include "transcoda/io/StartCodes.h"
#include "transcoda/video/BitReader.h"
#include "transcoda/video/ParameterSets.h"

namespace {

using Unit = std::vector<uint8_t>;

void PutU16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutUnit(std::vector<uint8_t>& out, const Unit& unit) {
    PutU16(out, unit.size());
    out.insert(out.end(), unit.begin(), unit.end());
}

// The sequence parameter set's fields the records declare; the defaults
// (4:2:0, 8 bits, one nested temporal layer) when it cannot be read.
SequenceFields FieldsOf(Codec codec, const Unit& sps) {
    SequenceFields fields;
    StreamFormat ignored;
    const bool read = codec == Codec::H264 ? ParseH264SequenceParameterSet(sps.data(), sps.size(), ignored, &fields)
                                           : ParseH265SequenceParameterSet(sps.data(), sps.size(), ignored, &fields);
    return read ? fields : SequenceFields{};
}

uint8_t ThreeBits(uint32_t value) { return static_cast<uint8_t>(value & 7); }

// Three bytes both records hold, each field behind its reserved ones.
void PutChromaAndBitDepths(std::vector<uint8_t>& out, const SequenceFields& fields) {
    out.push_back(static_cast<uint8_t>(0xFC | (fields.chromaFormat & 3)));
    out.push_back(static_cast<uint8_t>(0xF8 | ThreeBits(fields.bitDepthLuma - 8)));
    out.push_back(static_cast<uint8_t>(0xF8 | ThreeBits(fields.bitDepthChroma - 8)));
}

// The profiles whose records end with the chroma format and bit depths.
bool HasAvcExtension(uint8_t profile) {
    return profile == 100 || profile == 110 || profile == 122 || profile == 144 || profile == 244;
}

std::vector<uint8_t> AvcRecord(const Unit& sps, const Unit& pps) {
    // Version, profile, its compatibility flags and level as the SPS gives
    // them; four-byte lengths; one SPS and one PPS.
    std::vector<uint8_t> record = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    PutUnit(record, sps);
    record.push_back(1);
    PutUnit(record, pps);
    if (HasAvcExtension(sps[1])) {
        PutChromaAndBitDepths(record, FieldsOf(Codec::H264, sps));
        record.push_back(0);  // no sequence parameter set extensions
    }
    return record;
}

std::vector<uint8_t> HevcRecord(const Unit& vps, const Unit& sps, const Unit& pps) {
    // The general profile, tier and level: the twelve bytes of the SPS's
    // profile_tier_level after its first byte of fields, read without
    // emulation-prevention bytes.
    std::vector<uint8_t> profile;
    EmulationPrevention escapes;
    for (size_t i = 2; i < sps.size() && profile.size() < 13; ++i) {
        if (!escapes.Drops(sps[i])) profile.push_back(sps[i]);
    }
    if (profile.size() < 13) return {};
    std::vector<uint8_t> record = {1};
    record.insert(record.end(), profile.begin() + 1, profile.begin() + 13);  // profile byte .. level_idc
    const SequenceFields fields = FieldsOf(Codec::H265, sps);
    PutU16(record, 0xF000);  // min_spatial_segmentation_idc 0
    record.push_back(0xFC);  // parallelismType unknown
    PutChromaAndBitDepths(record, fields);
    PutU16(record, 0);  // average frame rate unknown
    // Constant frame rate unknown, the temporal layers, whether they nest,
    // four-byte lengths.
    record.push_back(static_cast<uint8_t>(ThreeBits(fields.maxSubLayers) << 3 |
                                          (fields.temporalIdNesting ? 4 : 0) | 3));
    record.push_back(3);                    // arrays: VPS, SPS, PPS
    const std::pair<int, const Unit*> arrays[] = {
        {h265::kVideoParameterSet, &vps}, {h265::kSequenceParameterSet, &sps}, {h265::kPictureParameterSet, &pps}};
    for (const auto& array : arrays) {
        record.push_back(static_cast<uint8_t>(0x80 | array.first));  // complete: no others in band at the start
        PutU16(record, 1);
        PutUnit(record, *array.second);
    }
    return record;
}

}  // namespace

namespace {
struct FirstSets {
    Unit vps, sps, pps;
};

FirstSets FirstParameterSets(Codec codec, const std::vector<Span>& picture, UnitForm form) {
    const std::vector<uint8_t> bytes = Flatten(picture);
    FirstSets sets;
    Unit& vps = sets.vps;
    Unit& sps = sets.sps;
    Unit& pps = sets.pps;
    ForEachUnitInForm(bytes.data(), bytes.size(), form, [&](const uint8_t* unit, size_t size) {
        if (codec == Codec::H264) {
            const int type = h264::TypeOf(unit[0]);
            if (type == h264::kSequenceParameterSet && sps.empty() && size >= 4) sps.assign(unit, unit + size);
            if (type == h264::kPictureParameterSet && pps.empty()) pps.assign(unit, unit + size);
            return;
        }
        const int type = h265::TypeOf(unit[0]);
        if (type == h265::kVideoParameterSet && vps.empty()) vps.assign(unit, unit + size);
        if (type == h265::kSequenceParameterSet && sps.empty()) sps.assign(unit, unit + size);
        if (type == h265::kPictureParameterSet && pps.empty()) pps.assign(unit, unit + size);
    });
    return sets;
}
}  // namespace

std::vector<uint8_t> ParameterSetsAnnexB(Codec codec, const std::vector<Span>& picture, UnitForm form) {
    const FirstSets sets = FirstParameterSets(codec, picture, form);
    if (sets.sps.empty() || sets.pps.empty() || (codec == Codec::H265 && sets.vps.empty())) return {};
    std::vector<uint8_t> out;
    for (const Unit* unit : {&sets.vps, &sets.sps, &sets.pps}) {
        if (unit->empty()) continue;
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
}

std::vector<uint8_t> DecoderConfigurationRecord(Codec codec, const std::vector<Span>& picture, UnitForm form) {
    const FirstSets sets = FirstParameterSets(codec, picture, form);
    const Unit& vps = sets.vps;
    const Unit& sps = sets.sps;
    const Unit& pps = sets.pps;
    if (sps.empty() || pps.empty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF || vps.size() > 0xFFFF) return {};
    if (codec == Codec::H264) return AvcRecord(sps, pps);
    return vps.empty() ? std::vector<uint8_t>() : HevcRecord(vps, sps, pps);
}
