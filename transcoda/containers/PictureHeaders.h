// A recorder's own header before every picture of a bare stream: a fixed
// number of bytes that begin with the same few bytes (its magic) and hold
// fields of the recorder's, a frame counter say. Read as Annex-B, the header
// ends the previous unit, and where its bytes read 00 00 01 they make a
// false unit. It is found by its repetition: the same four bytes at the same
// distance before the first start code of every picture, the first included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/containers/BareStreamReader.h"
#include "transcoda/io/StartCodes.h"

struct PictureHeaders {
    bool found = false;
    uint8_t magic[4] = {};
    size_t length = 0;  // from the magic to the picture's start code
};

// `codes` lists the bytes' start codes.
PictureHeaders FindPictureHeaders(const uint8_t* data, size_t size, BareStreamReader& units, const StartCodeList& codes);
