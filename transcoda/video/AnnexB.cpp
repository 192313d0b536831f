#include "transcoda/video/AnnexB.h"

#include <cstring>

void AnnexBSplitter::Feed(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::memcpy(Reserve(size), data, size);
    Commit(size);
}

void AnnexBSplitter::Adopt(PooledBuffer& block, size_t size) {
    Compact();
    if (m_size != 0 || size > block.Capacity()) return Feed(block.Data(), size);
    m_buffer.Swap(block);
    m_size = size;
}

uint8_t* AnnexBSplitter::Reserve(size_t size) {
    Compact();
    if (m_buffer.Capacity() - m_size < size) {
        // Doubling, but never far past what the largest unit and a block of
        // the file need. A demuxer feeds a block's pieces (as small as a
        // PES packet of 20 bytes) before the units are taken, so growth
        // past that bound is by a block at a time, never by one piece:
        // each growth copies what is held.
        const size_t needed = m_size + size;
        const size_t block = size > kGrowthStep ? size : kGrowthStep;
        size_t grown = 2 * m_buffer.Capacity();
        if (grown > kMaxUnitSize + block) grown = kMaxUnitSize + block;
        m_buffer.Grow(needed > grown ? needed + block : grown, m_size);
    }
    return m_buffer.Data() + m_size;
}

void AnnexBSplitter::Compact() {
    // Drop what has been handed out, keeping the current unit's bytes.
    const size_t keep = m_inUnit ? m_unitStart : m_start;
    if (keep == 0) return;
    m_dropped += keep;
    if (m_size > keep) std::memmove(m_buffer.Data(), m_buffer.Data() + keep, m_size - keep);
    m_size -= keep;
    m_start -= keep;
    m_scanFrom -= keep;
    if (m_inUnit) m_unitStart -= keep;
}

AnnexBSplitter::Split AnnexBSplitter::Next(const uint8_t*& unit, size_t& size) {
    const uint8_t* data = m_buffer.Data();
    const size_t end = m_size;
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
                return m_finished ? Split::Ended : Split::NeedMore;
            }
            m_inUnit = true;
            m_nextStartCode = m_dropped + (found > 0 && data[found - 1] == 0 ? found - 1 : found);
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
            return Split::NeedMore;
        }
        size_t unitEnd = next;
        while (unitEnd > m_unitStart && data[unitEnd - 1] == 0) --unitEnd;  // trailing zeros, 4-byte start codes
        const bool dropped = m_skipping;
        m_skipping = false;
        unit = data + m_unitStart;
        size = unitEnd - m_unitStart;
        m_unitOffset = m_dropped + m_unitStart;
        m_startCodeOffset = m_nextStartCode;
        if (next == end) {
            m_inUnit = false;
            m_start = m_scanFrom = end;
        } else {
            m_nextStartCode = m_dropped + (next > m_unitStart && data[next - 1] == 0 ? next - 1 : next);
            m_unitStart = m_start = m_scanFrom = next + 3;
        }
        if (dropped || size == 0) continue;
        return Split::Unit;
    }
}
