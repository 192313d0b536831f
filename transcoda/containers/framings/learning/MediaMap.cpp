/*
 * Scans the bytes once for start codes whose unit the codec accepts, keeping them as an ascending
 * list for binary search and as a bitmap for single-place tests. A four-byte code counts from its
 * leading zero too.
 */
#include "transcoda/containers/framings/learning/MediaMap.h"

#include <algorithm>

#include "transcoda/io/StartCodes.h"

namespace learning {

MediaMap::MediaMap(const uint8_t* data, size_t size, BareStreamReader& video)
    : m_data(data), m_size(size), m_starts((size + 63) / 64, 0), m_video(video) {
    // The bound keeps the byte after each three-byte code readable.
    for (size_t at = FindStartCode(data, 0, size); at + 3 < size; at = FindStartCode(data, at + 3, size)) {
        if (!video.MayOpenPicture(data + at + 3, size - at - 3)) continue;
        m_codes.push_back(static_cast<uint32_t>(at));
        Mark(at);
        if (at > 0 && data[at - 1] == 0) Mark(at - 1);
        if (video.IsDelimiter(data[at + 3])) ++m_delimiters;
    }
}

size_t MediaMap::CodeAt(size_t at) const {
    const auto found = std::lower_bound(m_codes.begin(), m_codes.end(), static_cast<uint32_t>(at));
    if (found != m_codes.end() && *found == at) return at;
    // With a code at 101 and a zero at 100, asking at 100 gives 101, so callers find the unit's
    // first byte at +3.
    if (at + 1 < m_size && m_data[at] == 0 && found != m_codes.end() && *found == at + 1) return at + 1;
    return m_size;
}

void MediaMap::Mark(size_t at) { m_starts[at / 64] |= 1ull << (at % 64); }

size_t MediaMap::NextUnitAfter(size_t from, size_t to) const {
    auto found = std::upper_bound(m_codes.begin(), m_codes.end(), static_cast<uint32_t>(from));
    if (found == m_codes.end() || *found > to) return to;
    // A four-byte code begins a byte earlier, where that is still after `from`.
    const size_t code = *found;
    // Searching from 100 there gives 101, as the zero is not after `from`.
    return code - 1 > from && m_data[code - 1] == 0 ? code - 1 : code;
}

bool MediaMap::DelimiterAt(size_t at) const {
    const size_t code = CodeAt(at);
    return code < m_size && m_video.IsDelimiter(m_data[code + 3]);
}

}  // namespace learning
