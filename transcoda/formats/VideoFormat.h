// The video of a recording as the output declares it: codec,
// picture size and frame rate.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Codec { Unknown, H264, H265 };

// The largest picture (or recorder's frame) any stage keeps: larger is
// damage. A 4K key picture of the best cameras is a few MB.
constexpr size_t kLargestPicture = 12u << 20;

struct StreamFormat {
    Codec codec = Codec::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    // Frames per second as rate / scale; 0 / 0 when the stream gives none.
    uint32_t rate = 0;
    uint32_t scale = 0;
    // H.265 coded as fields, each a picture of its own (the VUI's field_seq_flag).
    bool fieldPictures = false;

    // A stream without timing information plays at 25 fps.
    static constexpr uint32_t kDefaultRate = 25;
    bool RateKnown() const { return rate != 0 && scale != 0; }
    // The rate the output plays at: the stream's, else the default.
    uint32_t PlayedRate() const { return RateKnown() ? rate : kDefaultRate; }
    uint32_t PlayedScale() const { return RateKnown() ? scale : 1; }
};
