// Sound that carries no headers of its own (a recorder's blocks of raw
// samples) told by its bytes: decoded as G.711 A-law, as G.711 mu-law and
// as 16-bit little-endian PCM, real sound is smooth under the right reading
// and rough under the wrong ones (a wrong law flips bits of every sample;
// 16-bit samples read a byte at a time alternate high and low bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "transcoda/audio/AudioFrames.h"

enum class RawSound { Unknown, Alaw, Mulaw, Pcm16 };

// The reading under which the samples are smoothest; Unknown for too few bytes.
RawSound TellRawSound(const uint8_t* data, size_t size);

// A framer for raw sound: each block (Add with `startsPacket`) a chunk.
// G.711 is 8 kHz mono; 16-bit PCM takes the rate given (mono).
std::unique_ptr<AudioFramer> MakeRawSoundFramer(RawSound sound, uint32_t sampleRate);

// The rates 16-bit PCM is recorded at; the nearest within 5% of `measured`, else 0.
uint32_t NearestSampleRate(double measured);
