// A test-side scan for Annex-B start codes, independent of the library's
// splitter: where each unit's start code begins (the extra zero of a
// four-byte code included) and where the unit's own bytes begin.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace test
