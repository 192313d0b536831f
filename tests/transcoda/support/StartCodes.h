// A test-side scan for Annex-B start codes, independent of the library's
// splitter: where each unit's start code begins (the extra zero of a
// four-byte code included) and where the unit's own bytes begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct UnitAt {
    size_t position;  // of its start code
    size_t payload;   // of its header byte
};

inline std::vector<UnitAt> UnitsOf(const std::vector<uint8_t>& bytes) {
    std::vector<UnitAt> units;
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            units.push_back({(i > 0 && bytes[i - 1] == 0) ? i - 1 : i, i + 3});
            i += 2;
        }
    }
    return units;
}

// The units of an Annex-B stream, each without its start code and trailing zeros.
inline std::vector<std::vector<uint8_t>> UnitBytes(const std::vector<uint8_t>& bytes) {
    const std::vector<UnitAt> units = UnitsOf(bytes);
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < units.size(); ++i) {
        size_t end = i + 1 < units.size() ? units[i + 1].position : bytes.size();
        while (end > units[i].payload && bytes[end - 1] == 0) --end;
        out.emplace_back(bytes.begin() + static_cast<long>(units[i].payload), bytes.begin() + static_cast<long>(end));
    }
    return out;
}

// The pictures of an Annex-B stream: split before each access unit delimiter.
inline std::vector<std::vector<uint8_t>> PicturesOf(const std::vector<uint8_t>& bytes, bool hevc) {
    std::vector<std::vector<uint8_t>> pictures;
    size_t begin = 0;
    for (const UnitAt& unit : UnitsOf(bytes)) {
        const uint8_t header = bytes[unit.payload];
        const bool delimiter = hevc ? ((header >> 1) & 0x3F) == 35 : (header & 0x1F) == 9;
        if (!delimiter || unit.position == 0) continue;
        pictures.emplace_back(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(unit.position));
        begin = unit.position;
    }
    pictures.emplace_back(bytes.begin() + static_cast<long>(begin), bytes.end());
    return pictures;
}

// Whether a picture holds an IDR (H.264) or random-access (H.265) slice.
inline bool IsKey(const std::string& codec, const std::vector<uint8_t>& picture) {
    for (const UnitAt& unit : UnitsOf(picture)) {
        const uint8_t header = picture[unit.payload];
        if (codec == "hevc" ? ((header >> 1) & 0x3F) >= 16 && ((header >> 1) & 0x3F) <= 21 : (header & 0x1F) == 5) return true;
    }
    return false;
}

}  // namespace test
