#include "transcoda/pipeline/BareStreamSource.h"

#include <cstring>

bool BareStreamSource::NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time) {
    time = PesTimestamps();
    for (;;) {
        if (m_splitter.Next(unit, size) != AnnexBSplitter::Split::Unit) return false;
        if (!m_framing.found) return true;
        const uint64_t startCode = m_splitter.StartCodeOffset();
        if (startCode >= m_headerStart && startCode < m_headerEnd) continue;  // a false unit inside the header
        // A header the unit ends in: its magic within as many of the unit's
        // last bytes as a header has.
        const uint64_t offset = m_splitter.UnitOffset();
        const size_t length = m_framing.length;
        for (size_t at = size > length ? size - length : 0; at + 4 <= size; ++at) {
            if (std::memcmp(unit + at, m_framing.magic, 4) != 0) continue;
            m_headerStart = offset + at;
            m_headerEnd = m_headerStart + length;
            size = at;
            while (size > 0 && unit[size - 1] == 0) --size;
            break;
        }
        if (size > 0) return true;
    }
}
