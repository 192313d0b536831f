// The searches every stage uses for start codes and other short patterns,
// their vector paths against a byte-by-byte scan: bytes full of near misses
// (zero pairs, 00 00 00 and 00 00 02; a magic's first bytes without the rest;
// a sync byte standing alone), and matches at every place relative to the
// vector width and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "transcoda/io/StartCodes.h"

namespace {

using Search = std::function<size_t(size_t from, size_t size)>;

// Bytes of a pseudo-random mix: `pick` turns each draw (0..255) into a byte.
std::vector<uint8_t> Mixed(size_t size, uint32_t seed, const std::function<uint8_t(uint32_t)>& pick) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = pick(seed >> 24);
    }
    return bytes;
}

// `fast` finds what `plain` finds from every start in the first 70 bytes of
// prefixes of these sizes, and walking from one match to the next finds
// them all (at least `fewest`).
void ExpectSameAsPlainScan(const Search& fast, const Search& plain, size_t whole, size_t fewest) {
    for (size_t size : {size_t(0), size_t(2), size_t(3), size_t(17), size_t(18), size_t(33), size_t(34), size_t(35),
                        size_t(100), size_t(230), size_t(400), whole}) {
        for (size_t from = 0; from <= size && from < 70; ++from)
            ASSERT_EQ(fast(from, size), plain(from, size)) << from << " of " << size;
    }
    size_t found = 0;
    for (size_t at = fast(0, whole); at < whole; at = fast(at + 1, whole)) {
        ASSERT_EQ(at, plain(at, whole));
        ++found;
    }
    EXPECT_GE(found, fewest);
}

TEST(StartCodes, TheFastSearchMatchesAPlainScan) {
    const std::vector<uint8_t> bytes =
        Mixed(4096, 7, [](uint32_t r) { return static_cast<uint8_t>(r < 96 ? 0 : r < 104 ? 1 : r < 108 ? 2 : r); });
    ExpectSameAsPlainScan([&](size_t from, size_t size) { return FindStartCode(bytes.data(), from, size); },
                          [&](size_t from, size_t size) {
                              for (size_t i = from; i + 3 <= size; ++i)
                                  if (IsStartCodeAt(&bytes[i])) return i;
                              return size;
                          },
                          bytes.size(), 9);
}

// The list of a buffer's start codes answers as the search does, from any
// place, also where it holds only the first few of them and searches on.
TEST(StartCodes, AListOfThemAnswersAsTheSearchDoes) {
    const std::vector<uint8_t> bytes =
        Mixed(4096, 7, [](uint32_t r) { return static_cast<uint8_t>(r < 96 ? 0 : r < 104 ? 1 : r < 108 ? 2 : r); });
    for (const size_t most : {size_t(0), size_t(1), size_t(3), StartCodeList::kMost}) {
        SCOPED_TRACE(most);
        ExpectSameAsPlainScan(
            [&](size_t from, size_t size) { return StartCodeList(bytes.data(), size, most).Next(from); },
            [&](size_t from, size_t size) { return FindStartCode(bytes.data(), from, size); }, bytes.size(), 9);
        const StartCodeList list(bytes.data(), bytes.size(), most);  // one list asked again and again, out of order too
        for (size_t from : {size_t(4000), size_t(0), size_t(17), size_t(4095), size_t(4096), size_t(900), size_t(1)})
            EXPECT_EQ(list.Next(from), FindStartCode(bytes.data(), from, bytes.size())) << from;
        // Walked in order as the stages walk it, a pattern asked for between the steps.
        static const uint8_t kPattern[] = {0, 0, 1, 2};
        for (size_t at = 0; at < bytes.size(); ++at) {
            const size_t next = list.Next(at);
            ASSERT_EQ(next, FindStartCode(bytes.data(), at, bytes.size())) << at;
            if (at % 5 == 0)
                ASSERT_EQ(list.Find(next == bytes.size() ? at : next + 1, kPattern, sizeof kPattern),
                          FindBytes(bytes.data(), next == bytes.size() ? at : next + 1, bytes.size(), kPattern, sizeof kPattern))
                    << at;
            if (next < bytes.size()) at = next;
        }
        // A pattern found through the list as FindBytes finds it, whether it opens with a start code or not.
        for (const std::vector<uint8_t>& pattern : {std::vector<uint8_t>{0, 0, 1}, std::vector<uint8_t>{0, 0, 1, 2},
                                                    std::vector<uint8_t>{1, 2}})
            ExpectSameAsPlainScan(
                [&](size_t from, size_t size) {
                    return StartCodeList(bytes.data(), size, most).Find(from, pattern.data(), pattern.size());
                },
                [&](size_t from, size_t size) { return FindBytes(bytes.data(), from, size, pattern.data(), pattern.size()); },
                bytes.size(), 1);
    }
}

// Any short pattern (a recorder's magic), in bytes made mostly of its own
// bytes: its beginnings stand everywhere, the whole of it now and then, and
// at places of every alignment, the last ending with the bytes.
TEST(StartCodes, FindingAPatternMatchesAPlainScan) {
    const std::vector<std::vector<uint8_t>> patterns = {
        {'D'}, {'H', 'X'}, {0, 0, 1}, {'D', 'H', 'A', 'V'}, {0, 0, 1, 0xFC}, {0, 0, 1, 0xBA, 0x44}, {'H', 'X', 'V', 'F', 'X'}};
    for (const std::vector<uint8_t>& pattern : patterns) {
        SCOPED_TRACE(testing::PrintToString(pattern));
        std::vector<uint8_t> bytes = Mixed(3000, 11, [&](uint32_t r) {
            return r < 200 ? pattern[r % pattern.size()] : static_cast<uint8_t>(r);
        });
        for (size_t at = 5; at + pattern.size() <= bytes.size(); at += 291)
            std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(pattern.begin(), pattern.end(), bytes.end() - static_cast<std::ptrdiff_t>(pattern.size()));
        ExpectSameAsPlainScan(
            [&](size_t from, size_t size) { return FindBytes(bytes.data(), from, size, pattern.data(), pattern.size()); },
            [&](size_t from, size_t size) {
                for (size_t i = from; i + pattern.size() <= size; ++i)
                    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i)))
                        return i;
                return size;
            },
            bytes.size(), 4);
    }
}

// A sync byte that stands again a packet on, among many that stand alone.
TEST(StartCodes, FindingARepeatedByteMatchesAPlainScan) {
    const std::vector<uint8_t> bytes =
        Mixed(2500, 5, [](uint32_t r) { return r < 40 ? uint8_t(0x47) : static_cast<uint8_t>(r * 7); });
    // One distance, or several looked for at once (packets of any of three sizes).
    const std::vector<std::vector<size_t>> distanceSets = {{1}, {31}, {188}, {192}, {204}, {188, 192, 204}, {204, 31, 1}};
    for (const std::vector<size_t>& distances : distanceSets) {
        SCOPED_TRACE(testing::PrintToString(distances));
        ExpectSameAsPlainScan(
            [&](size_t from, size_t size) {
                return FindRepeatedByte(bytes.data(), from, size, 0x47, distances.data(), distances.size());
            },
            [&](size_t from, size_t size) {
                for (size_t i = from; i < size; ++i)
                    for (const size_t distance : distances)
                        if (i + distance < size && bytes[i] == 0x47 && bytes[i + distance] == 0x47) return i;
                return size;
            },
            bytes.size(), 3);
    }
}

}  // namespace
