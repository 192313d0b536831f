// The sound of a recording as every output declares it: the fields
// of a WAVEFORMATEX, and how its chunks count time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint16_t {
    kWaveFormatPcm = 0x0001,
    kWaveFormatAlaw = 0x0006,
    kWaveFormatMulaw = 0x0007,
    kWaveFormatMpeg = 0x0050,       // MPEG-1/2 audio layers 1 and 2
    kWaveFormatMpegLayer3 = 0x0055,
    kWaveFormatAac = 0x00FF,        // raw AAC frames, AudioSpecificConfig in the format
    kWaveFormatAc3 = 0x2000,        // AC-3 frames whole, as DVD rips carry them
    kWaveFormatFlac = 0xF1AC,       // FLAC frames, STREAMINFO in the format
};

struct AudioFormat {
    uint16_t tag = 0;  // 0: no sound
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
    uint32_t bytesPerSecond = 0;
    // Samples per chunk for coded frames (one frame a chunk); 0 for sample
    // streams (PCM, G.711), whose chunks hold any whole number of blocks.
    uint32_t samplesPerFrame = 0;
    std::vector<uint8_t> extra;  // the bytes after cbSize
    // What ISO base media keeps beside coded frames where AVI keeps nothing:
    // AC-3's dac3 fields (AAC's AudioSpecificConfig is `extra`).
    std::vector<uint8_t> isoConfig;

    bool Present() const { return tag != 0; }
    // The samples (per channel) a chunk of `bytes` holds.
    uint64_t SamplesIn(size_t bytes) const {
        if (samplesPerFrame != 0) return samplesPerFrame;
        return blockAlign == 0 ? 0 : bytes / blockAlign;
    }
};
