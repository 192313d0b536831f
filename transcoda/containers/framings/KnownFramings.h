// The framings of widely sold recorders and cameras, each a row of data
// (KnownFramings.cpp), read as their public readers read them rather than
// guessed at. Each is weighed as the other containers are: by how many of
// the bytes its frames, chained from the first one found (a file header of
// any size before it), explain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transcoda/containers/framings/FramingRow.h"

// Every known row, in the order `--framing` lists them.
const std::vector<FramingRow>& KnownFramings();
// The known row of this name, or null.
const FramingRow* KnownFramingNamed(const std::string& name);

// The known row that explains the most of the bytes, with its first frame
// (`row.found` false when none explains any).
struct FramingReading {
    FramingRow row;
    size_t explains = 0;  // bytes of whole frames chained from the first
};
// `codes`, where given, lists the bytes' start codes (a row's magic may be one).
FramingReading ReadByKnownFramings(const uint8_t* data, size_t size, const StartCodeList* codes = nullptr);
// The same for one row.
FramingReading ReadByFraming(const FramingRow& row, const uint8_t* data, size_t size,
                             const StartCodeList* codes = nullptr);
