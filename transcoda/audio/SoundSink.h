// Where the sound stage puts the sound it has timed: one chunk at a time (a
// coded frame, or a run of whole samples), in order. The pipeline hands it
// on to the writer between the pictures.
#pragma once

#include <cstddef>
#include <cstdint>

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // `samples`: per channel, in the chunk.
    virtual bool WriteSound(const uint8_t* data, size_t size, uint64_t samples) = 0;
};
