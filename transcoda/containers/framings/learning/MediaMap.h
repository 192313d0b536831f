// Phase 1, find the media: every start code whose unit the video's codec
// accepts as one that may open a picture (a delimiter, a parameter set, SEI,
// a slice), so that the later phases ask "is the video here?" in one
// lookup. Nothing else of the bytes is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/containers/BareStreamReader.h"

namespace learning {

class MediaMap {
public:
    MediaMap(const uint8_t* data, size_t size, BareStreamReader& video);

    // Whether a unit of the video begins at `at`: its start code there, three
    // bytes long or four with its leading zero.
    bool UnitAt(size_t at) const { return at < m_size && (m_starts[at / 64] >> (at % 64) & 1) != 0; }
    // The first place after `from` (and up to `to`) where UnitAt holds, or `to`.
    size_t NextUnitAfter(size_t from, size_t to) const;
    // Where each unit's three-byte start code begins, in order.
    const std::vector<uint32_t>& Codes() const { return m_codes; }
    // Whether the unit at `at` (UnitAt) is an access unit delimiter.
    bool DelimiterAt(size_t at) const;
    bool HasDelimiters() const { return m_delimiters > 0; }
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    size_t CodeAt(size_t at) const;  // the three-byte code of a unit at `at`, or m_size
    void Mark(size_t at);

    const uint8_t* m_data;
    size_t m_size;
    std::vector<uint32_t> m_codes;
    std::vector<uint64_t> m_starts;  // a bit a byte: UnitAt
    size_t m_delimiters = 0;
    BareStreamReader& m_video;
};

}  // namespace learning
