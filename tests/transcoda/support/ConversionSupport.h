// Helpers of the conversion tests: whole files in and out, and one conversion
// through the converter's own entry (probe, then convert).
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transcoda/pipeline/Pipeline.h"

namespace test {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

inline bool Convert(const std::string& source, const std::string& output, uint64_t riffLimit = 0) {
    const ProbeResult probe = ProbeRecording(source);
    ConversionOptions options;
    options.riffLimit = riffLimit;
    return probe.Recognised() && ConvertRecording(source, output, probe.format, options).Complete();
}

}  // namespace test
