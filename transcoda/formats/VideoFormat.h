// The video of a recording as the AVI's video stream declares it: codec,
// picture size and frame rate.
#pragma once

#include <cstdint>

enum class Codec { Unknown, H264, H265 };

struct StreamFormat {
    Codec codec = Codec::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    // Frames per second as rate / scale; 0 / 0 when the stream gives none.
    uint32_t rate = 0;
    uint32_t scale = 0;
};
