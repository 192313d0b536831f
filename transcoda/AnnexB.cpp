#include "transcoda/AnnexB.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TRANSCODA_HAVE_SSE2 1
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#else
#define TRANSCODA_HAVE_SSE2 0
#endif

namespace {

// The position of the lowest set bit of a non-zero mask.
inline int LowestBit(unsigned mask) {
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, mask);
    return static_cast<int>(index);
#else
    return __builtin_ctz(mask);
#endif
}

// The byte-at-a-time search: memchr finds each 01, then the two zeros before it are checked.
size_t FindStartCodeBytewise(const uint8_t* data, size_t from, size_t size) {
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

}  // namespace

size_t FindStartCode(const uint8_t* data, size_t from, size_t size) {
    size_t i = from;
#if TRANSCODA_HAVE_SSE2
    // Compressed data rarely holds two zero bytes in a row, while it holds a
    // 01 every 256 bytes or so: look for the zero pairs, sixteen positions at
    // a time, and check the byte after a pair only where there is one.
    const __m128i zero = _mm_setzero_si128();
    while (i + 18 <= size) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        unsigned pairs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, zero), _mm_cmpeq_epi8(next, zero))));
        while (pairs != 0) {
            const size_t position = i + static_cast<size_t>(LowestBit(pairs));
            if (data[position + 2] == 1) return position;
            pairs &= pairs - 1;
        }
        i += 16;
    }
#endif
    return FindStartCodeBytewise(data, i, size);
}

void AnnexBSplitter::Feed(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::memcpy(Reserve(size), data, size);
    Commit(size);
}

uint8_t* AnnexBSplitter::Reserve(size_t size) {
    Compact();
    if (m_buffer.Capacity() - m_size < size) {
        const size_t doubled = 2 * m_buffer.Capacity();
        m_buffer.Grow(m_size + size > doubled ? m_size + size : doubled, m_size);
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

bool AnnexBSplitter::Next(const uint8_t*& unit, size_t& size) {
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
        m_unitOffset = m_dropped + m_unitStart;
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
