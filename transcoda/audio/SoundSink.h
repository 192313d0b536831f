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
    // Whether time without sound (a gap between joined recordings) may pass
    // as time alone, where the format stamps its sound; else it is silence.
    virtual bool PassesTime() const { return false; }
    // `samples` per channel go by with no sound; only where PassesTime.
    virtual bool PassTime(uint64_t samples) {
        (void)samples;
        return false;
    }
};
