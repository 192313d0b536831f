// A run of bytes that lives elsewhere: how a picture travels from the read
// buffer to the output file without being copied on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Span {
    const uint8_t* data;
    size_t size;
};

inline size_t TotalSize(const std::vector<Span>& spans) {
    size_t total = 0;
    for (const Span& span : spans) total += span.size;
    return total;
}

inline std::vector<uint8_t> Flatten(const std::vector<Span>& spans) {
    std::vector<uint8_t> bytes;
    bytes.reserve(TotalSize(spans));
    for (const Span& span : spans) bytes.insert(bytes.end(), span.data, span.data + span.size);
    return bytes;
}
