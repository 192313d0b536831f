// The search for the start-code prefix 00 00 01 that begins an Annex-B
// unit and an MPEG system packet alike: every stage that walks such bytes
// uses this one (the fastest part of reading a bare stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transcoda/formats/Spans.h"

// Finds the next 00 00 01 at or after `from`; returns its position or `size`.
// Compares sixteen positions at a time where the processor has SSE2, and
// thirty-two where it has AVX2 (chosen when the program runs).
size_t FindStartCode(const uint8_t* data, size_t from, size_t size);

// Calls visit(unit, size) for every unit of Annex-B bytes: what lies between
// one start code and the next, without the start codes and the zero bytes
// before the next (a four-byte start code's first, trailing zeros).
template <typename Visit>
void ForEachUnit(const uint8_t* data, size_t size, Visit visit) {
    size_t at = FindStartCode(data, 0, size);
    while (at < size) {
        const size_t begin = at + 3;
        const size_t next = FindStartCode(data, begin, size);
        size_t end = next;
        while (end > begin && data[end - 1] == 0) --end;
        if (end > begin) visit(data + begin, end - begin);
        at = next;
    }
}

// A unit's size in four bytes, most significant first.
inline void AppendLength(std::vector<uint8_t>& out, size_t size) {
    const uint32_t n = static_cast<uint32_t>(size);
    const uint8_t length[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n)};
    out.insert(out.end(), length, length + 4);
}

// Appends a picture's Annex-B bytes (given as spans, written in order) to
// `out` as ISO base media and Matroska store them: each unit behind its size.
// Spans that pair a four-byte start code with one unit each (as pictures are
// built) are taken as they are; others are joined and searched for start
// codes. Gives the bytes appended.
inline size_t AppendLengthPrefixedUnits(const std::vector<Span>& spans, std::vector<uint8_t>& out) {
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    const size_t before = out.size();
    bool paired = spans.size() % 2 == 0;
    for (size_t i = 0; paired && i < spans.size(); i += 2)
        paired = spans[i].size == 4 && std::memcmp(spans[i].data, kStartCode, 4) == 0 && spans[i + 1].size > 0;
    if (paired) {
        for (size_t i = 1; i < spans.size(); i += 2) {
            AppendLength(out, spans[i].size);
            out.insert(out.end(), spans[i].data, spans[i].data + spans[i].size);
        }
        return out.size() - before;
    }
    const std::vector<uint8_t> annexB = Flatten(spans);
    ForEachUnit(annexB.data(), annexB.size(), [&](const uint8_t* unit, size_t size) {
        AppendLength(out, size);
        out.insert(out.end(), unit, unit + size);
    });
    return out.size() - before;
}
