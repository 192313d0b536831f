// What a NAL unit's header alone says, for weighing bytes as a bare stream
// before anything is decoded: whether the header is valid for a codec,
// whether the unit may open a picture, and the codec of the first sequence
// parameter set. The container probe asks through the pipeline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/formats/VideoFormat.h"

// A header (one byte for H.264, two for H.265) of a known type for the codec.
bool ValidUnitHeader(Codec codec, const uint8_t* unit, size_t size);
// A unit that may open a picture in a recorder's frame: a delimiter,
// parameter set, SEI or slice, with a header valid for the codec.
bool MayOpenPicture(Codec codec, const uint8_t* unit, size_t size);
// Units that begin access units in either codec: delimiters, or in a stream
// without them the first parameter set (H.264's sequence, H.265's video
// parameter set) before a keyframe.
bool IsAccessUnitDelimiter(uint8_t header);
bool IsFirstParameterSet(uint8_t header);
// The codec of the first sequence parameter set; Unknown without one.
Codec FirstCodec(const uint8_t* data, size_t size);
// Bytes that Annex-B units with a valid header for the codec of the first
// sequence parameter set explain; 0 without one.
size_t AnnexBExplains(const uint8_t* data, size_t size);

// What a picture's bytes (Annex-B units with their start codes) hold: a
// slice, and a slice of a picture decodable on its own (IDR, IRAP).
struct PictureContents {
    bool slice = false;
    bool key = false;
};
PictureContents ContentsOf(Codec codec, const uint8_t* data, size_t size);
// Whether the bytes break Annex-B syntax inside a unit: two zero bytes and
// then a 0, 1 or 2 that opens no start code, where emulation prevention
// never lets them stand (a zeroed or garbled stretch). Zeros after a unit's
// last byte are its padding.
bool ShowsDamage(const uint8_t* data, size_t size);
