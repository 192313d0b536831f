/*
 * Judges Annex-B bytes by start codes and unit headers, without decoding slices. ValidUnitHeader
 * is the base: MayOpenPicture narrows it by type, and AnnexBExplains applies it to each unit once
 * FirstCodec has found the codec. ContentsOf looks at unit types alone and takes the codec from
 * its caller, while ShowsDamage follows byte patterns and needs no codec.
 */
#include "transcoda/video/UnitHeaders.h"

#include <vector>

#include "transcoda/formats/NalUnitTypes.h"
#include "transcoda/io/StartCodes.h"
#include "transcoda/video/ParameterSets.h"

bool ValidUnitHeader(Codec codec, const uint8_t* unit, size_t size) {
    // The top bit must be 0 in both codecs. Two bytes are required even for H.264, and the H.265
    // test below relies on that to read unit[1].
    if (size < 2 || (unit[0] & 0x80) != 0) return false;
    if (codec == Codec::H264) {
        const int type = h264::TypeOf(unit[0]);
        return type >= h264::kNonIdrSlice && type <= h264::kSliceExtensionDepth;
    }
    using namespace h265;
    const int type = TypeOf(unit[0]);
    const bool known = type <= kRaslR || (type >= kBlaWLp && type <= kCraNut) ||
                       (type >= kVideoParameterSet && type <= kSuffixSei);
    // The layer id, split across both bytes, must be 0. The last three bits hold the temporal id
    // plus one, so 0 is invalid. 40 01 passes: type 32, layer 0, temporal id 0.
    return known && (unit[0] & 0x01) == 0 && (unit[1] & 0xF8) == 0 && (unit[1] & 0x07) != 0;
}

bool MayOpenPicture(Codec codec, const uint8_t* unit, size_t size) {
    if (!ValidUnitHeader(codec, unit, size)) return false;
    if (codec == Codec::H264) return h264::TypeOf(unit[0]) <= h264::kAccessUnitDelimiter;
    using namespace h265;
    const int type = TypeOf(unit[0]);
    // ValidUnitHeader has already refused the reserved types below kCraNut, so an upper bound is
    // enough.
    return type <= kCraNut || (type >= kVideoParameterSet && type <= kAccessUnitDelimiter) || type == kPrefixSei;
}

bool IsAccessUnitDelimiter(uint8_t header) {
    // With no codec given, the byte is tried under both layouts: 0x09 matches as H.264, 0x46 as
    // H.265.
    return (header & 0x80) == 0 &&
           (h264::TypeOf(header) == h264::kAccessUnitDelimiter || h265::TypeOf(header) == h265::kAccessUnitDelimiter);
}

bool IsFirstParameterSet(uint8_t header) {
    return (header & 0x80) == 0 &&
           (h264::TypeOf(header) == h264::kSequenceParameterSet || h265::TypeOf(header) == h265::kVideoParameterSet);
}

Codec FirstCodec(const uint8_t* data, size_t size) {
    StreamFormat format;
    for (size_t at = FindStartCode(data, 0, size); at < size && format.codec == Codec::Unknown;) {
        const size_t next = FindStartCode(data, at + 3, size);
        LearnStreamFormat(data + at + 3, (next < size ? next : size) - at - 3, format);
        at = next;
    }
    return format.codec;
}

size_t AnnexBExplains(const uint8_t* data, size_t size) {
    const Codec codec = FirstCodec(data, size);
    if (codec == Codec::Unknown) return 0;
    std::vector<size_t> starts;  // of each unit, after its start code
    for (size_t at = FindStartCode(data, 0, size); at < size; at = FindStartCode(data, at + 3, size)) starts.push_back(at + 3);
    size_t explained = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] - 3 : size;
        // The 3 is the start code: a 10-byte unit counts 13. A four-byte start code's extra zero
        // counts with the unit before it.
        if (ValidUnitHeader(codec, data + starts[i], end - starts[i])) explained += end - starts[i] + 3;
    }
    return explained;
}

PictureContents ContentsOf(Codec codec, const uint8_t* data, size_t size) {
    PictureContents contents;
    // A start code that ends the data has no header byte to read.
    for (size_t at = FindStartCode(data, 0, size); at + 3 < size; at = FindStartCode(data, at + 3, size)) {
        const uint8_t header = data[at + 3];
        if (codec == Codec::H264) {
            const int type = h264::TypeOf(header);
            contents.slice = contents.slice || (type >= h264::kNonIdrSlice && type <= h264::kIdrSlice);
            contents.key = contents.key || type == h264::kIdrSlice;
        } else if (codec == Codec::H265) {
            const int type = h265::TypeOf(header);
            contents.slice = contents.slice || type <= h265::kLastSlice;
            contents.key = contents.key || (type >= h265::kBlaWLp && type <= h265::kReservedIrapLast);
        }
    }
    return contents;
}

bool ShowsDamage(const uint8_t* data, size_t size) {
    size_t end = size;
    while (end > 0 && data[end - 1] == 0) --end;  // padding after the last unit
    for (size_t at = 0; at + 2 < end; ++at) {
        if (data[at + 1] != 0) {
            ++at;  // neither this byte nor the next begins two zeros
            continue;
        }
        if (data[at] != 0 || data[at + 2] > 2) continue;
        // 00 00 01 opens a start code; 00 00 00 may be a four-byte code's or trailing zeros before one.
        size_t zeros = at + 2;
        while (zeros < end && data[zeros] == 0) ++zeros;
        // 00 00 00 01 resumes after its 1, while 00 00 02 and 00 00 00 05 count as damage. 00 00
        // 03, emulation prevention, was skipped above.
        if (zeros < end && data[zeros] == 1) {
            at = zeros;
            continue;
        }
        return true;
    }
    return false;
}
