// The search for the start-code prefix 00 00 01 that begins an Annex-B
// unit and an MPEG system packet alike: every stage that walks such bytes
// uses this one (the fastest part of reading a bare stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// A picture's Annex-B bytes as ISO base media and Matroska store them: each
// unit behind its size in four bytes, most significant first.
inline std::vector<uint8_t> LengthPrefixedUnits(const std::vector<uint8_t>& annexB) {
    std::vector<uint8_t> out;
    out.reserve(annexB.size() + 16);
    ForEachUnit(annexB.data(), annexB.size(), [&](const uint8_t* unit, size_t size) {
        const uint32_t n = static_cast<uint32_t>(size);
        const uint8_t length[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                                   static_cast<uint8_t>(n)};
        out.insert(out.end(), length, length + 4);
        out.insert(out.end(), unit, unit + size);
    });
    return out;
}
