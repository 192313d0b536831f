#include "transcoda/io/StartCodes.h"

#include <algorithm>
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

// What a search looks for, so that its vector versions share one signature.
struct Needle {
    const uint8_t* pattern = nullptr;  // FindBytes: `count` bytes
    size_t count = 0;
    uint8_t byte = 0;  // FindRepeatedByte: a byte that stands again one of `distances` bytes on
    size_t distances[kMostDistances] = {};
    size_t distanceCount = 0;
    size_t farthest = 0;
};
// Returns where the needle stands from `i` (`found`), or where the scan stopped.
using VectorSearch = size_t (*)(const uint8_t* data, size_t i, size_t size, const Needle& needle, bool& found);

// The first of a vector's candidates (`mask`, places from `i` where a
// pattern's first bytes stand) where the whole of it stands.
inline bool FirstWhole(unsigned mask, size_t i, const uint8_t* data, const Needle& needle, size_t& at) {
    for (; mask != 0; mask &= mask - 1) {
        at = i + static_cast<size_t>(LowestBit(mask));
        if (needle.count <= 3 || std::memcmp(data + at + 3, needle.pattern + 3, needle.count - 3) == 0) return true;
    }
    return false;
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
size_t FindStartCodeSse2(const uint8_t* data, size_t i, size_t size, const Needle&, bool& found) {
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

// Where the first `lead` bytes (2 or 3) of a pattern stand, sixteen
// positions at a time; each such place is checked for the pattern's
// rest. Returns the position, or where the scan stopped.
size_t FindBytesSse2(const uint8_t* data, size_t i, size_t size, const Needle& needle, bool& found) {
    const uint8_t* pattern = needle.pattern;
    const size_t count = needle.count;
    const size_t lead = count < 3 ? count : 3;
    const __m128i b0 = _mm_set1_epi8(static_cast<char>(pattern[0]));
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(pattern[1]));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(pattern[lead - 1]));
    for (; i + 16 + count <= size; i += 16) {
        __m128i match = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), b0),
                                      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)), b1));
        if (lead == 3)
            match = _mm_and_si128(match, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2)), b2));
        size_t at = 0;
        if (FirstWhole(static_cast<unsigned>(_mm_movemask_epi8(match)), i, data, needle, at)) {
            found = true;
            return at;
        }
    }
    found = false;
    return i;
}

// Where `byte` stands both at a place and one of the distances on, sixteen
// places at a time (one pass for all of them). Returns the position, or
// where the scan stopped.
size_t FindRepeatedByteSse2(const uint8_t* data, size_t i, size_t size, const Needle& needle, bool& found) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(needle.byte));
    for (; i + needle.farthest + 16 <= size; i += 16) {
        __m128i again = _mm_setzero_si128();
        for (size_t k = 0; k < needle.distanceCount; ++k)
            again = _mm_or_si128(again, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + needle.distances[k])), wanted));
        const __m128i match =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), wanted), again);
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
__attribute__((target("avx2"))) size_t FindStartCodeAvx2(const uint8_t* data, size_t i, size_t size, const Needle&,
                                                         bool& found) {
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

// The same, thirty-two positions at a time.
__attribute__((target("avx2"))) size_t FindBytesAvx2(const uint8_t* data, size_t i, size_t size, const Needle& needle,
                                                     bool& found) {
    const uint8_t* pattern = needle.pattern;
    const size_t count = needle.count;
    const size_t lead = count < 3 ? count : 3;
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(pattern[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(pattern[1]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(pattern[lead - 1]));
    for (; i + 32 + count <= size; i += 32) {
        __m256i match =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), b0),
                             _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1)), b1));
        if (lead == 3)
            match = _mm256_and_si256(
                match, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2)), b2));
        size_t at = 0;
        if (FirstWhole(static_cast<unsigned>(_mm256_movemask_epi8(match)), i, data, needle, at)) {
            found = true;
            return at;
        }
    }
    found = false;
    return i;
}

// The same, thirty-two places at a time.
__attribute__((target("avx2"))) size_t FindRepeatedByteAvx2(const uint8_t* data, size_t i, size_t size,
                                                            const Needle& needle, bool& found) {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(needle.byte));
    for (; i + needle.farthest + 32 <= size; i += 32) {
        __m256i again = _mm256_setzero_si256();
        for (size_t k = 0; k < needle.distanceCount; ++k)
            again = _mm256_or_si256(
                again, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + needle.distances[k])), wanted));
        const __m256i match = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), wanted), again);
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

#if !TRANSCODA_HAVE_SSE2
namespace {
size_t NoVectors(const uint8_t*, size_t i, size_t, const Needle&, bool& found) {
    found = false;
    return i;
}
constexpr VectorSearch FindStartCodeSse2 = NoVectors, FindBytesSse2 = NoVectors, FindRepeatedByteSse2 = NoVectors;
}  // namespace
#endif
#if !TRANSCODA_HAVE_AVX2
namespace {
const bool kHaveAvx2 = false;
constexpr VectorSearch FindStartCodeAvx2 = FindStartCodeSse2, FindBytesAvx2 = FindBytesSse2,
                       FindRepeatedByteAvx2 = FindRepeatedByteSse2;
}  // namespace
#endif

namespace {

// A search's widest vector version the processor has, then the narrower on
// what is left; where neither finds the needle the caller scans the rest.
size_t ByVectors(VectorSearch avx2, VectorSearch sse2, const uint8_t* data, size_t i, size_t size, const Needle& needle,
                 bool& found) {
    if (kHaveAvx2) {
        i = avx2(data, i, size, needle, found);
        if (found) return i;
    }
    return sse2(data, i, size, needle, found);
}

}  // namespace

size_t FindStartCode(const uint8_t* data, size_t from, size_t size) {
    bool found = false;
    const size_t i = ByVectors(FindStartCodeAvx2, FindStartCodeSse2, data, from, size, Needle(), found);
    return found ? i : FindStartCodeBytewise(data, i, size);
}

namespace {

// A pattern that opens with a start code (a pack header's, a recorder's
// magic) is found by the start code's own, faster search, then the rest.
inline bool OpensWithStartCode(const uint8_t* pattern, size_t count) { return count >= 3 && IsStartCodeAt(pattern); }

// Its first place from `from`, each start code from a place given by `next`.
template <typename NextStartCode>
size_t FindAfterStartCodes(const uint8_t* data, size_t from, size_t size, const uint8_t* pattern, size_t count,
                           NextStartCode next) {
    for (size_t at = next(from); at + count <= size; at = next(at + 1))
        if (std::memcmp(data + at + 3, pattern + 3, count - 3) == 0) return at;
    return size;
}

}  // namespace

size_t FindBytes(const uint8_t* data, size_t from, size_t size, const uint8_t* pattern, size_t count) {
    if (count == 0 || from >= size || size - from < count) return size;
    if (count == 1) {
        const void* found = std::memchr(data + from, pattern[0], size - from);
        return found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    }
    if (OpensWithStartCode(pattern, count))
        return FindAfterStartCodes(data, from, size, pattern, count, [&](size_t at) { return FindStartCode(data, at, size); });
    Needle needle;
    needle.pattern = pattern;
    needle.count = count;
    bool found = false;
    size_t i = ByVectors(FindBytesAvx2, FindBytesSse2, data, from, size, needle, found);
    if (found) return i;
    for (; i + count <= size; ++i) {
        const void* first = std::memchr(data + i, pattern[0], size - count + 1 - i);
        if (first == nullptr) return size;
        i = static_cast<size_t>(static_cast<const uint8_t*>(first) - data);
        if (std::memcmp(data + i, pattern, count) == 0) return i;
    }
    return size;
}

void StartCodeList::List() const {
    if (m_listed) return;
    m_listed = true;
    m_listedBelow = m_size;
    for (size_t at = FindStartCode(m_data, 0, m_size); at < m_size; at = FindStartCode(m_data, at + 1, m_size)) {
        if (m_codes.size() == m_most) {
            m_listedBelow = at;
            break;
        }
        m_codes.push_back(at);
    }
}

size_t StartCodeList::IndexFrom(size_t from) const {
    // The stages walk the list in order: the one after the last answer is
    // most often the answer again.
    const size_t hint = m_nextIndex;
    if (hint < m_codes.size() && m_codes[hint] >= from && (hint == 0 || m_codes[hint - 1] < from)) return hint;
    return static_cast<size_t>(std::lower_bound(m_codes.begin(), m_codes.end(), from) - m_codes.begin());
}

size_t StartCodeList::Next(size_t from) const {
    List();
    if (from < m_listedBelow) {
        const size_t index = IndexFrom(from);
        if (index < m_codes.size()) {
            m_nextIndex = index + 1;
            return m_codes[index];
        }
        if (m_listedBelow == m_size) return m_size;
        from = m_listedBelow;
    }
    return FindStartCode(m_data, from, m_size);
}

size_t StartCodeList::Find(size_t from, const uint8_t* pattern, size_t count) const {
    if (!OpensWithStartCode(pattern, count)) return FindBytes(m_data, from, m_size, pattern, count);
    return FindAfterStartCodes(m_data, from, m_size, pattern, count, [this](size_t at) { return Next(at); });
}

size_t FindRepeatedByte(const uint8_t* data, size_t from, size_t size, uint8_t byte, const size_t* distances,
                        size_t count) {
    Needle needle;
    needle.byte = byte;
    size_t nearest = size;
    for (size_t k = 0; k < count && k < kMostDistances; ++k) {
        if (distances[k] == 0) continue;
        needle.distances[needle.distanceCount++] = distances[k];
        needle.farthest = std::max(needle.farthest, distances[k]);
        nearest = std::min(nearest, distances[k]);
    }
    if (needle.distanceCount == 0 || from >= size || size - from <= nearest) return size;
    bool found = false;
    size_t i = ByVectors(FindRepeatedByteAvx2, FindRepeatedByteSse2, data, from, size, needle, found);
    if (found) return i;
    for (; i + nearest < size; ++i) {
        if (data[i] != byte) continue;
        for (size_t k = 0; k < needle.distanceCount; ++k)
            if (i + needle.distances[k] < size && data[i + needle.distances[k]] == byte) return i;
    }
    return size;
}
