// Phase 4, the time: fields read from picture to picture.
// - A date: six BCD bytes, a packed word, seconds or milliseconds since
//   1970, each of any byte order, whose values fall in a plausible span of
//   years and move on by a second or so from picture to picture (and do move
//   over a window of many seconds); with seconds, the part of a second beside
//   them: a 16-bit count below 1000 that grows within each second.
// - A running clock: a field of 16 to 64 bits, of any byte order, that grows
//   by one step a picture, wrapping at its width; its unit (ms, 90 kHz, us)
//   is the one that makes the step a usual picture rate.
#pragma once

#include <set>

#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/containers/framings/learning/StudiedFrames.h"

namespace learning {

// Fills the row's clock and date; `used` holds the header's columns other
// fields took, and receives the clock's.
void LearnClockFields(const StudiedFrames& study, std::set<size_t>& used, FramingRow& row);

}  // namespace learning
