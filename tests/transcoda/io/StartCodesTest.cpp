// The start-code search every stage uses, its vector paths against a
// byte-by-byte one: bytes full of zero pairs, 00 00 00 and 00 00 02 (which
// are no start codes), and start codes at every place relative to the
// vector width and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "transcoda/io/StartCodes.h"

namespace {

TEST(StartCodes, TheFastSearchMatchesAPlainScan) {
    uint32_t state = 7;
    std::vector<uint8_t> bytes(4096);
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        const uint32_t r = state >> 24;
        b = static_cast<uint8_t>(r < 96 ? 0 : r < 104 ? 1 : r < 108 ? 2 : r);
    }
    auto plain = [&](size_t from, size_t size) {
        for (size_t i = from; i + 3 <= size; ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
        return size;
    };
    for (size_t size : {size_t(0), size_t(2), size_t(3), size_t(17), size_t(18), size_t(33), size_t(34),
                        size_t(35), size_t(100), bytes.size()}) {
        for (size_t from = 0; from <= size && from < 70; ++from)
            ASSERT_EQ(FindStartCode(bytes.data(), from, size), plain(from, size)) << from << " of " << size;
    }
    // Walking from one start code to the next finds them all.
    size_t found = 0;
    for (size_t at = FindStartCode(bytes.data(), 0, bytes.size()); at < bytes.size();
         at = FindStartCode(bytes.data(), at + 1, bytes.size())) {
        ASSERT_EQ(at, plain(at, bytes.size()));
        ++found;
    }
    EXPECT_GT(found, 8u);
}

}  // namespace

namespace {

// Any short pattern (a recorder's magic) found as a plain scan finds it: in
// bytes where its first bytes stand often without the rest, at every place
// relative to the vector width and the end.
TEST(StartCodes, FindingAPatternMatchesAPlainScan) {
    const std::vector<std::vector<uint8_t>> patterns = {
        {'D'}, {'H', 'X'}, {0, 0, 1}, {'D', 'H', 'A', 'V'}, {0, 0, 1, 0xFC}, {'H', 'X', 'V', 'F', 'X'}};
    for (const std::vector<uint8_t>& pattern : patterns) {
        SCOPED_TRACE(testing::PrintToString(pattern));
        uint32_t state = 11;
        std::vector<uint8_t> bytes(3000);
        for (uint8_t& b : bytes) {
            state = state * 1103515245u + 12345u;
            const uint32_t r = state >> 24;
            // Mostly the pattern's own bytes: its beginnings stand everywhere, the whole of it now and then.
            b = r < 200 ? pattern[r % pattern.size()] : static_cast<uint8_t>(r);
        }
        // And whole ones at places of every alignment, the last ending with the bytes.
        for (size_t at = 5; at + pattern.size() <= bytes.size(); at += 291)
            std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(pattern.begin(), pattern.end(), bytes.end() - static_cast<std::ptrdiff_t>(pattern.size()));
        auto plain = [&](size_t from, size_t size) {
            for (size_t i = from; i + pattern.size() <= size; ++i)
                if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) return i;
            return size;
        };
        for (size_t size : {size_t(0), size_t(3), size_t(33), size_t(36), size_t(100), bytes.size()}) {
            for (size_t from = 0; from <= size && from < 70; ++from)
                ASSERT_EQ(FindBytes(bytes.data(), from, size, pattern.data(), pattern.size()), plain(from, size))
                    << from << " of " << size;
        }
        size_t found = 0;
        for (size_t at = FindBytes(bytes.data(), 0, bytes.size(), pattern.data(), pattern.size()); at < bytes.size();
             at = FindBytes(bytes.data(), at + 1, bytes.size(), pattern.data(), pattern.size())) {
            ASSERT_EQ(at, plain(at, bytes.size()));
            ++found;
        }
        EXPECT_GT(found, 3u);
    }
}

}  // namespace

namespace {

// A sync byte that stands again a packet on, found as a plain scan finds it,
// among many that stand alone.
TEST(StartCodes, FindingARepeatedByteMatchesAPlainScan) {
    uint32_t state = 5;
    std::vector<uint8_t> bytes(2500);
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = (state >> 24) < 40 ? 0x47 : static_cast<uint8_t>(state >> 16);
    }
    for (size_t distance : {size_t(1), size_t(31), size_t(188), size_t(192), size_t(204)}) {
        auto plain = [&](size_t from, size_t size) {
            for (size_t i = from; i + distance < size; ++i)
                if (bytes[i] == 0x47 && bytes[i + distance] == 0x47) return i;
            return size;
        };
        for (size_t size : {size_t(0), size_t(40), size_t(230), size_t(400), bytes.size()}) {
            for (size_t from = 0; from <= size && from < 300; from += 7)
                ASSERT_EQ(FindRepeatedByte(bytes.data(), from, size, 0x47, distance), plain(from, size))
                    << from << " of " << size << " at " << distance;
        }
    }
}

}  // namespace
