// G.711's two companded codes as 16-bit linear samples: A-law (ITU-T G.711
// table 1, even bits inverted) and mu-law (table 2, all bits inverted),
// the values every decoder gives.
#pragma once

#include <cstdint>

inline int16_t AlawToLinear(uint8_t code) {
    code ^= 0x55;
    const int segment = (code & 0x70) >> 4;
    int value = (code & 0x0F) << 4;
    value += segment == 0 ? 8 : 0x108;
    if (segment > 1) value <<= segment - 1;
    return static_cast<int16_t>((code & 0x80) != 0 ? value : -value);
}

inline int16_t MulawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int value = ((code & 0x0F) << 3) + 0x84;
    value <<= (code & 0x70) >> 4;
    return static_cast<int16_t>((code & 0x80) != 0 ? 0x84 - value : value - 0x84);
}
