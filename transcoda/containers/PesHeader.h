// Reads the header of a PES packet (MPEG-2, and the MPEG-1 form that program
// streams of the MPEG-1 system layer carry) from just after its 00 00 01 xx.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/containers/ElementaryStreams.h"

struct PesHeader {
    PesTimestamps time;
    size_t payloadOffset = 0;  // from the start code
};

// `packet` starts at the start code; `size` covers at least the header. False
// when the header is not well formed or does not fit in `size`.
bool ReadPesHeader(const uint8_t* packet, size_t size, PesHeader& header);

// Stream ids whose PES packets carry no header extension.
bool PesHasNoHeader(uint8_t streamId);

// What a stream id says without a map: E0-EF video, C0-DF MPEG audio, BD private.
StreamKind KindOfStreamId(uint8_t streamId);

// A stream type of a program stream map or a PMT.
DeclaredCodec CodecOfStreamType(uint8_t streamType, StreamKind& kind);
