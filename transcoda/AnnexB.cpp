#include "transcoda/AnnexB.h"

#include <cstring>

size_t FindStartCode(const uint8_t* data, size_t from, size_t size) {
    size_t i = from;
    while (i + 3 <= size) {
        const void* one = std::memchr(data + i + 2, 1, size - i - 2);
        if (one == nullptr) return size;
        const size_t position = static_cast<size_t>(static_cast<const uint8_t*>(one) - data) - 2;
        if (data[position] == 0 && data[position + 1] == 0) return position;
        i = position + 1;
    }
    return size;
}

void AnnexBSplitter::Feed(const uint8_t* data, size_t size) {
    Compact();
    m_buffer.insert(m_buffer.end(), data, data + size);
}

void AnnexBSplitter::Compact() {
    // Drop what has been handed out, keeping the current unit's bytes.
    const size_t keep = m_inUnit ? m_unitStart : m_start;
    if (keep == 0) return;
    m_dropped += keep;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(keep));
    m_start -= keep;
    m_scanFrom -= keep;
    if (m_inUnit) m_unitStart -= keep;
}

bool AnnexBSplitter::Next(const uint8_t*& unit, size_t& size) {
    const uint8_t* data = m_buffer.data();
    const size_t end = m_buffer.size();
    for (;;) {
        if (!m_inUnit) {
            const size_t found = FindStartCode(data, m_scanFrom, end);
            if (found == end) {
                // Nothing but skipped bytes; keep two, a start code may straddle chunks.
                if (m_finished) {
                    m_start = end;
                } else if (end >= m_start + 2) {
                    m_start = end - 2;
                }
                m_scanFrom = m_start;
                return false;
            }
            m_inUnit = true;
            m_unitStart = m_start = m_scanFrom = found + 3;
        }
        const size_t next = FindStartCode(data, m_scanFrom, end);
        if (next == end && !m_finished) {
            m_scanFrom = end >= m_unitStart + 2 ? end - 2 : m_unitStart;
            if (end - m_unitStart > kMaxUnitSize) {
                // Too large to be a unit: damage. Drop it up to the next start code.
                m_skipping = true;
                m_unitStart = m_start = m_scanFrom;
            }
            return false;
        }
        size_t unitEnd = next;
        while (unitEnd > m_unitStart && data[unitEnd - 1] == 0) --unitEnd;  // trailing zeros, 4-byte start codes
        const bool dropped = m_skipping;
        m_skipping = false;
        unit = data + m_unitStart;
        size = unitEnd - m_unitStart;
        if (next == end) {
            m_inUnit = false;
            m_start = m_scanFrom = end;
        } else {
            m_unitStart = m_start = m_scanFrom = next + 3;
        }
        if (dropped || size == 0) continue;
        return true;
    }
}
