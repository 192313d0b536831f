// G.711 A-law of a 16-bit sample, for the writers of test recordings.
#pragma once

#include <cstdint>

namespace test {

inline uint8_t ALaw(int sample) {
    const int sign = sample >= 0 ? 0x80 : 0;
    int magnitude = sample >= 0 ? sample : -sample - 1;
    if (magnitude > 32767) magnitude = 32767;
    int exponent = 7;
    for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (magnitude >> (exponent == 0 ? 4 : exponent + 3)) & 0x0F;
    return static_cast<uint8_t>((sign | (exponent << 4) | mantissa) ^ 0x55);
}

}  // namespace test
