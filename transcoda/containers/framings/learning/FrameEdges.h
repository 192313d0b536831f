// Phase 3a, where the media ends: the recorder's bytes between one
// payload's end and the next frame's length field (a trailer, and the part
// of the next header before its length). Read, best first, from:
// - a length that counts the payload (the chain adds more than the field
//   stands before the payload): the run is what it adds beyond that;
// - media whose own syntax says where it ends (an access unit delimiter
//   alone in its frame, an ADTS frame, an NMEA sentence);
// - the file's end, where the last frame ends;
// - else the bytes themselves: the furthest column back from the next field
//   that behaves as a recorder's (constant, of a few values, a length, a
//   count that grows) where a payload's bytes are the media's own.
#pragma once

#include <cstddef>

#include "transcoda/containers/framings/learning/LengthChain.h"

namespace learning {

struct FrameEdges {
    size_t run = 0;          // recorder bytes from a payload's end (and its padding) to the next field
    size_t beforeField = 0;  // of those, the header's bytes before its length field
    size_t trailer = 0;      // the rest: after the payload, before the next header
};

// `whole`: the bytes are the whole file.
FrameEdges FindFrameEdges(const MediaMap& media, const FollowedChain& chain, bool whole);

// Where the media in a frame whose payload begins at `payload` ends by its
// own syntax, before `limit`; 0 where it does not say (exposed for tests).
size_t MediaEndBySyntax(const MediaMap& media, size_t payload, size_t limit, bool picture);

}  // namespace learning
