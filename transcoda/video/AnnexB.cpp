#include "transcoda/video/AnnexB.h"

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
// AVX2 where GCC or clang can build a version of its own for it, chosen when the program runs.
#if TRANSCODA_HAVE_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TRANSCODA_HAVE_AVX2 1
#else
#define TRANSCODA_HAVE_AVX2 0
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

#if TRANSCODA_HAVE_SSE2
namespace {

// Sixteen positions at a time: where 00 00 01 begins, compared whole, so the
// many zero pairs of some streams (emulation prevention, lossless pictures)
// cost nothing extra. Returns the position, or where the scan stopped.
size_t FindStartCodeSse2(const uint8_t* data, size_t i, size_t size, bool& found) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 18 <= size; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
        const __m128i match = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero)),
                                            _mm_cmpeq_epi8(third, one));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(match));
        if (mask != 0) {
            found = true;
            return i + static_cast<size_t>(LowestBit(mask));
        }
    }
    found = false;
    return i;
}

#if TRANSCODA_HAVE_AVX2
// The same, thirty-two positions at a time, where the processor and the
// system support AVX2.
__attribute__((target("avx2"))) size_t FindStartCodeAvx2(const uint8_t* data, size_t i, size_t size, bool& found) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    for (; i + 34 <= size; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
        const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2));
        const __m256i match = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, zero), _mm256_cmpeq_epi8(second, zero)),
            _mm256_cmpeq_epi8(third, one));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(match));
        if (mask != 0) {
            found = true;
            return i + static_cast<size_t>(LowestBit(mask));
        }
    }
    found = false;
    return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace
#endif

size_t FindStartCode(const uint8_t* data, size_t from, size_t size) {
    size_t i = from;
#if TRANSCODA_HAVE_SSE2
    bool found = false;
#if TRANSCODA_HAVE_AVX2
    if (kHaveAvx2) {
        i = FindStartCodeAvx2(data, i, size, found);
        if (found) return i;
    }
#endif
    i = FindStartCodeSse2(data, i, size, found);
    if (found) return i;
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
            return false;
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
        return true;
    }
}
