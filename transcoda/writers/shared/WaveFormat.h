// The sound's format as WAVEFORMATEX, the structure AVI's strf holds and
// Matroska's A_MS/ACM codec keeps as its private data: tag, channels, rate,
// bytes a second, block, bits, then the size of and the bytes after it.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/formats/AudioFormat.h"

inline std::vector<uint8_t> WaveFormatEx(const AudioFormat& audio) {
    std::vector<uint8_t> bytes;
    const auto le = [&](uint64_t value, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    le(audio.tag, 2);
    le(audio.channels, 2);
    le(audio.sampleRate, 4);
    le(audio.bytesPerSecond, 4);
    le(audio.blockAlign, 2);
    le(audio.bitsPerSample, 2);
    le(audio.extra.size(), 2);
    bytes.insert(bytes.end(), audio.extra.begin(), audio.extra.end());
    return bytes;
}
