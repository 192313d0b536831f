// What the converter needs from the parameter sets of H.264 and H.265: the
// picture size (cropping applied) and the frame rate when the stream gives one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/formats/VideoFormat.h"

// What reading slice headers and writing a decoder configuration record need
// from a sequence parameter set.
struct SequenceFields {
    uint32_t id = 0;
    // H.264
    uint32_t log2MaxFrameNum = 4;
    bool frameMbsOnly = true;
    uint32_t pocType = 0;
    uint32_t log2MaxPocLsb = 4;
    bool deltaPicOrderAlwaysZero = false;
    bool separateColourPlane = false;
    uint32_t pictureSizeInMbs = 0;  // of a frame
    // H.265
    uint32_t pictureSizeInCtbs = 0;
    uint32_t maxSubLayers = 1;
    bool temporalIdNesting = true;
    // Both
    uint32_t chromaFormat = 1;  // 4:2:0
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
};

// Each parser takes a whole NAL unit (header included, no start code) and
// fills in what it finds; false when the unit is not a valid parameter set.
bool ParseH264SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format,
                                   SequenceFields* fields = nullptr);
bool ParseH265SequenceParameterSet(const uint8_t* nal, size_t size, StreamFormat& format,
                                   SequenceFields* fields = nullptr);
bool ParseH265VideoParameterSetTiming(const uint8_t* nal, size_t size, StreamFormat& format);

// Offers any unit to the format: a sequence parameter set of either codec
// fills it in (true), an H.265 video parameter set gives its timing.
bool LearnStreamFormat(const uint8_t* unit, size_t size, StreamFormat& format);
