// How far the framing learner looks and how sure it must be, named once
// for every phase (learning/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace learning {

constexpr size_t kWindow = 4u << 20;  // the framing shows itself in the first few MB
// A length field stands at most this far before its frame's payload, and a
// frame adds at most this to what its length counts (header and trailer).
constexpr size_t kFurthestField = 64;
constexpr int64_t kLeastAdds = -16, kMostAdds = 160;
// Recorder bytes between one payload's end and the next length field: a
// trailer and the part of a header before its length.
constexpr size_t kLongestRun = 96;
constexpr size_t kLongestExtension = 64;  // bytes only some pictures' headers carry
constexpr size_t kAnchorsVoting = 160;    // units of the video whose field votes for a chain
constexpr size_t kChainsFollowed = 64;    // the best-voted chains followed through the window
constexpr size_t kStartsTried = 12;       // units a chain is tried from
constexpr size_t kMostOthersInARow = 24;  // frames without a picture before a chain is given up
constexpr size_t kLookAhead = 6;          // frames a branch is weighed over
constexpr size_t kFewestPictures = 8;     // a chain lands on this many pictures to count
constexpr size_t kFramesStudied = 4096;   // frames the fields are read from
constexpr size_t kFramesFollowedInAll = 100000;  // by every candidate chain together, at most
// A field agrees in this share of the frames: damage and chance spare the rest.
constexpr double kMostFrames = 0.9;
constexpr double kNearlyAll = 0.98;
constexpr size_t kMostKindValues = 8;
constexpr size_t kLongestSoundPrefix = 16;  // bytes a sound block opens with before its samples
// Bytes a picture of sound carries at the least (G.711 at 8 kB/s is 320 a
// picture at 25 fps; a data record a few).
constexpr double kSoundBytesAPicture = 40;
constexpr double kSlowestRate = 1, kFastestRate = 120, kUsualRate = 25;  // pictures a second
constexpr double kStepSpread = 0.1;  // a clock's steps a picture agree this closely
constexpr uint64_t kEarliestDate = 946684800ull;  // 2000-01-01
constexpr uint64_t kLatestDate = 4102444800ull;   // 2100-01-01
constexpr uint64_t kLongestDateStep = 2;          // seconds from frame to frame, but for a pause

}  // namespace learning
