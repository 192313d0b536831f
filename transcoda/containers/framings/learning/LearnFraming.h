// The framing learner: what no known row reads, learnt from the media out.
// Its phases, each in a file of its own:
// 1. find the media (MediaMap): where the video's units begin;
// 2. collect the runs (LengthChain): the length field that chains frames;
// 3. infer the fields: where the media ends before the next field
//    (FrameEdges), then what says what a frame holds (HeaderFields);
// 4. infer the clock and the date (ClockFields);
// 5. confirm: the row goes, as every other candidate does, through the
//    reader that weighs them all (FramingWeight), in the probe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/containers/BareStreamReader.h"
#include "transcoda/containers/framings/FramingRow.h"

// `whole`: the bytes are the whole file. `found` stays false where no
// chain of frames lands on pictures.
FramingRow LearnFramingFromMedia(const uint8_t* data, size_t size, BareStreamReader& video, bool whole);
