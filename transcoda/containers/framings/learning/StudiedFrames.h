// The frames the chain found, as the field phases read them: where each
// frame's header begins, where its payload begins and ends, and what the
// media says it holds. Made once (StudyFrames) from the chain and the edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/containers/framings/learning/FrameEdges.h"

namespace learning {

struct StudiedFrame {
    size_t start;      // the header's first byte
    size_t next;       // the next frame's first byte
    size_t payload;    // the media's first byte (after any extension)
    size_t end;        // the payload's end, before padding and the run of recorder bytes
    int extension;     // -1: no picture; else the extension's bytes
    bool extensionAdded;
    bool delimited;    // a picture that opens with an access unit delimiter
};

struct StudiedFrames {
    const uint8_t* data = nullptr;
    size_t header = 0;       // bytes before a payload (before an extension)
    size_t lengthAt = 0;     // the length field's place in the header
    uint8_t lengthWidth = 0;
    size_t trailer = 0;
    std::vector<StudiedFrame> frames;
    bool delimiters = false;  // pictures are told by their delimiters (else each picture frame is one)

    // Whether the header's byte `column` belongs to the length field.
    bool InLength(size_t column) const { return column >= lengthAt && column < lengthAt + lengthWidth; }
};

StudiedFrames StudyFrames(const MediaMap& media, const FollowedChain& chain, const FrameEdges& edges);

}  // namespace learning
