// Phase 3b, the header's fields that say what a frame holds, each read from
// what it does across the frames the chain found:
// - the kind: a byte whose few values part pictures (with and without an
//   extension) from the rest; where pictures of both share one value, a bit
//   of a flags byte tells the ones that carry it;
// - the extension's size: a byte that reads the bytes a picture's payload
//   begins after the header;
// - the padding: a byte that reads the zeros a picture's payload ends with;
// - what the other kinds carry: sound where its bytes are ADTS frames or as
//   many as a recorder's sound takes, data where they are text or few;
// - a sound block's own header: bytes every block opens with and a count;
// - the magic: bytes that stand alike in every header.
// The first frame must read as the row says: it holds the first picture.
#pragma once

#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/containers/framings/learning/StudiedFrames.h"

namespace learning {

// Fills the row's kinds (header, length, extension, padding, what each
// carries), its kind field, key flag and magic; false when the frames
// cannot be told apart as the row would need.
bool LearnHeaderFields(const StudiedFrames& study, const LengthChain& chain, FramingRow& row);

}  // namespace learning
