// Phase 2, collect the runs: the length field that chains frame to frame.
// Every unit of the video votes for the fields that, read a distance before
// it, lead (times a unit, plus what the frame adds) to another unit a frame
// on; the best-voted chains are followed through the window, picture after
// picture, and the one that lands on the most pictures wins. Nothing is
// assumed of the field's width (16 to 32 bits), byte order, unit (bytes or
// 4-byte words) or what it counts (what the frame adds is learnt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/containers/framings/learning/MediaMap.h"

namespace learning {

struct LengthChain {
    uint8_t toPayload = 0;  // bytes from the field's first byte to a picture's payload
    uint8_t width = 0;
    bool bigEndian = false;
    uint8_t unit = 1;       // bytes a unit of the length counts
    int64_t adds = 0;       // the next field stands the length's bytes plus this on
    size_t votes = 0;

    uint64_t Read(const uint8_t* field) const;
};

// One frame of a chain, by where its field stands.
struct ChainFrame {
    size_t field;
    size_t next;            // where the next frame's field stands
    int extension;          // bytes between the header and a picture's payload; -1: no picture here
    bool extensionAdded;    // the frame is longer than its length says by that extension
};

struct FollowedChain {
    LengthChain chain;
    std::vector<ChainFrame> frames;
    size_t pictures = 0;
    bool found = false;
};

// The chains the units vote for, best first.
std::vector<LengthChain> VoteLengthChains(const MediaMap& media);
// The chain's frames from the field at `field`, up to `limit` of them or
// to `until` in the bytes: it
// ends where a length leads past the bytes, or after too many frames in a
// row without a picture (those are left off).
std::vector<ChainFrame> FollowChain(const MediaMap& media, const LengthChain& chain, size_t field, size_t limit,
                                    size_t until = SIZE_MAX);
// The chain that lands on the most pictures, followed through the window.
FollowedChain BestChain(const MediaMap& media);

}  // namespace learning
