// The one scale every reading of a recorder's framing is weighed on, known
// row or learnt: the reader follows the row over the bytes, and what counts
// is the bytes of the frames whose media parses (a picture's payload opens
// with a unit of the video; a sound block) or that the row says are the
// recorder's data, headers and all, where pictures follow them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/containers/framings/FramingRow.h"

size_t WeighFraming(const FramingRow& row, const uint8_t* data, size_t size, const VideoUnitCheck& isUnit);
