/*
 * Tells a coded slice from other units by its header byte, using each codec's own type numbers.
 */
#include "transcoda/video/CodedSlices.h"

#include "transcoda/formats/NalUnitTypes.h"

bool CodedSlices::IsSlice(Codec codec, uint8_t header) {
    if (codec == Codec::H265) return h265::TypeOf(header) <= h265::kLastSlice;
    const int type = h264::TypeOf(header);
    return type >= h264::kNonIdrSlice && type <= h264::kIdrSlice;
}
