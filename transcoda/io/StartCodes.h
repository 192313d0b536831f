// The search for the start-code prefix 00 00 01 that begins an Annex-B
// unit and an MPEG system packet alike: every stage that walks such bytes
// uses this one (the fastest part of reading a bare stream); and the same
// search for any short pattern (a recorder's magic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transcoda/formats/Spans.h"
#include "transcoda/formats/UnitForm.h"

// Finds the next 00 00 01 at or after `from`; returns its position or `size`.
// Compares sixteen positions at a time where the processor has SSE2, and
// thirty-two where it has AVX2 (chosen when the program runs).
size_t FindStartCode(const uint8_t* data, size_t from, size_t size);

// Finds the next place at or after `from` where the `count` bytes of
// `pattern` stand, comparing their first three at many places at
// once as FindStartCode does; returns its position or `size`.
size_t FindBytes(const uint8_t* data, size_t from, size_t size, const uint8_t* pattern, size_t count);

// Finds the next place at or after `from` where `byte` stands and stands
// again one of the `count` distances on (a sync byte that repeats with its
// packets, packets of any of a few sizes looked for in one pass); returns
// its position or `size`. At most kMostDistances distances are looked at.
constexpr size_t kMostDistances = 4;
size_t FindRepeatedByte(const uint8_t* data, size_t from, size_t size, uint8_t byte, const size_t* distances,
                        size_t count);

// The start codes of bytes that several stages search in turn (the
// probe's front): found in one pass, the first time one is asked for, and
// listed (at most `most` of them; past the last listed, searched again).
// Next(from) is FindStartCode(data, from, size), Find(from, pattern, count)
// FindBytes(data, from, size, pattern, count) (from the list where the
// pattern opens with a start code). The bytes must outlive it.
class StartCodeList {
public:
    static constexpr size_t kMost = 1u << 16;
    StartCodeList(const uint8_t* data, size_t size, size_t most = kMost) : m_data(data), m_size(size), m_most(most) {}
    size_t Next(size_t from) const;
    size_t Find(size_t from, const uint8_t* pattern, size_t count) const;

private:
    void List() const;
    // The first listed start code at or after `from` (below m_listedBelow), by its index.
    size_t IndexFrom(size_t from) const;

    const uint8_t* m_data;
    size_t m_size;
    size_t m_most;
    mutable bool m_listed = false;
    mutable std::vector<size_t> m_codes;
    mutable size_t m_listedBelow = 0;  // every start code before this is listed
    mutable size_t m_nextIndex = 0;    // the index after the last answered
};

// Whether 00 00 01 begins at `p` (three bytes there).
inline bool IsStartCodeAt(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Whether bytes begin with a start code of three or four bytes (00 00 00 01).
inline bool BeginsWithStartCode(const uint8_t* data, size_t size) {
    return (size >= 3 && IsStartCodeAt(data)) || (size >= 4 && data[0] == 0 && IsStartCodeAt(data + 1));
}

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

// The same for units framed either way: behind start codes, or behind their
// size in four bytes (most significant first; a size past the end ends the walk).
template <typename Visit>
void ForEachUnitInForm(const uint8_t* data, size_t size, UnitForm form, Visit visit) {
    if (form == UnitForm::StartCodes) return ForEachUnit(data, size, visit);
    size_t at = 0;
    while (size - at >= 4) {
        const size_t length = static_cast<size_t>(data[at]) << 24 | static_cast<size_t>(data[at + 1]) << 16 |
                              static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (length > size - at) return;
        if (length > 0) visit(data + at, length);
        at += length;
    }
}
