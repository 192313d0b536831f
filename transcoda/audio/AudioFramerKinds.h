// The framers behind MakeAudioFramer, one per kind of sound.
#pragma once

#include "transcoda/audio/AudioFrames.h"

std::unique_ptr<AudioFramer> MakeG711Framer(bool alaw);
std::unique_ptr<AudioFramer> MakeDvdLpcmFramer();
// 16-bit little-endian samples as they are.
std::unique_ptr<AudioFramer> MakePcm16Framer(uint32_t sampleRate, uint16_t channels);
std::unique_ptr<AudioFramer> MakeAdtsFramer();
std::unique_ptr<AudioFramer> MakeMpegAudioFramer();
std::unique_ptr<AudioFramer> MakeAc3Framer();

// A header at `p` of that kind, and the length of its frame (0: not one).
size_t AdtsFrameLength(const uint8_t* p, size_t size);
size_t MpegAudioFrameLength(const uint8_t* p, size_t size);
size_t Ac3FrameLength(const uint8_t* p, size_t size);
