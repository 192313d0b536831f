// What the converter needs from the parameter sets of H.264 and H.265: the
// picture size (cropping applied) and the frame rate when the stream gives one.
#pragma once

#include <cstddef>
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

// Each parser takes a whole NAL unit (header included, no start code) and
// fills in what it finds; false when the unit is not a valid parameter set.
bool ParseH264SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format);
bool ParseH265SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format);
bool ParseH265VideoParameterSetTiming(const uint8_t* nal, size_t size, StreamFormat& format);
