// Phase 2 for frames without a length: the magic that stands a fixed
// distance before every picture's payload, and nowhere in a payload, cuts
// the frames. Its occurrences are the frames' places; each frame ends where
// the next magic stands. The result has the shape of a length chain's (the
// magic in the length's place, adding nothing), for the later phases.
#pragma once

#include "transcoda/containers/framings/learning/LengthChain.h"

namespace learning {

FollowedChain BestMagicChain(const MediaMap& media);

}  // namespace learning
