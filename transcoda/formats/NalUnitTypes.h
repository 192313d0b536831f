// The NAL unit types the library tells apart, by their names in the H.264
// and H.265 standards, and where each codec keeps the type in a unit's header.
#pragma once

#include <cstdint>

namespace h264 {
enum NalType : int {
    kUnspecified = 0,
    kNonIdrSlice = 1,
    kIdrSlice = 5,  // the last kind of slice data
    kSei = 6,
    kSequenceParameterSet = 7,
    kPictureParameterSet = 8,
    kAccessUnitDelimiter = 9,
    kPrefixNal = 14,        // first of the types 14-18 that begin an access unit
    kReservedBeforeUnit = 18,
    kSliceExtensionDepth = 21,  // the highest type of a known meaning
};
// The type sits in the low five bits of the one-byte header.
inline int TypeOf(uint8_t header) { return header & 0x1F; }
}  // namespace h264

namespace h265 {
enum NalType : int {
    kTrailN = 0,
    kRaslN = 8,  // skipped leading pictures, which need pictures before the random access point
    kRaslR = 9,
    kReservedNonIrapFirst = 10,
    kReservedNonIrapLast = 15,
    kRadlN = 6,  // decodable leading pictures
    kBlaWLp = 16,  // the first of the intra random access pictures
    kBlaNLp = 18,
    kIdrWRadl = 19,
    kIdrNLp = 20,
    kCraNut = 21,  // the last of them
    kReservedIrapFirst = 22,
    kReservedIrapLast = 23,
    kLastSlice = 31,  // reserved slice types end here
    kVideoParameterSet = 32,
    kSequenceParameterSet = 33,
    kPictureParameterSet = 34,
    kAccessUnitDelimiter = 35,
    kEndOfSequence = 36,
    kEndOfBitstream = 37,
    kFillerData = 38,
    kPrefixSei = 39,
    kSuffixSei = 40,
    kReservedPrefixFirst = 41,  // 41-44 and 48-55 begin an access unit too
    kReservedPrefixLast = 44,
    kUnspecifiedFirst = 48,
    kUnspecifiedLast = 55,
};
// The type sits in bits 1-6 of the first of two header bytes.
inline int TypeOf(uint8_t header) { return (header >> 1) & 0x3F; }
}  // namespace h265
