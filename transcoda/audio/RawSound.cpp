/*
 * Identifies headerless sound by decoding the same bytes in three ways and comparing how far
 * neighbouring samples jump under each. The smoothest reading wins, unless even that one is too
 * rough. The result then selects a framer, with a measured rate first snapped to a usual one where
 * PCM needs it.
 */
#include "transcoda/audio/RawSound.h"

#include <cmath>
#include <cstdlib>

#include "transcoda/audio/AudioFramerKinds.h"

namespace {

constexpr size_t kFewestBytes = 256;
constexpr size_t kMostBytes = 64 * 1024;

int DecodeAlaw(uint8_t byte) {
    byte ^= 0x55;
    const int exponent = (byte >> 4) & 7;
    int magnitude = (byte & 0x0F) << 4 | 8;
    if (exponent > 0) magnitude = (magnitude | 0x100) << (exponent - 1);
    return (byte & 0x80) ? magnitude : -magnitude;
}

int DecodeMulaw(uint8_t byte) {
    byte = static_cast<uint8_t>(~byte);
    const int exponent = (byte >> 4) & 7;
    const int magnitude = ((((byte & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return (byte & 0x80) ? -magnitude : magnitude;
}

// How rough a signal is: the mean step between samples against the mean
// level around its own middle (silence, a constant, is smooth).
template <typename Sample>
double Roughness(size_t count, Sample sample) {
    // One sample has no step to measure; the huge value makes this reading lose.
    if (count < 2) return 1e9;
    double mean = 0;
    for (size_t i = 0; i < count; ++i) mean += sample(i);
    mean /= static_cast<double>(count);
    double steps = 0, level = 0;
    for (size_t i = 0; i < count; ++i) {
        level += std::fabs(sample(i) - mean);
        if (i > 0) steps += std::fabs(sample(i) - sample(i - 1));
    }
    // Dividing by the level makes loudness cancel out. Samples alternating between +a and -a score
    // nearly 2, while a slow wave scores close to 0.
    return level == 0 ? 0 : steps / level;
}

}  // namespace

RawSound TellRawSound(const uint8_t* data, size_t size) {
    if (size < kFewestBytes) return RawSound::Unknown;
    if (size > kMostBytes) size = kMostBytes;
    const double alaw = Roughness(size, [&](size_t i) { return static_cast<double>(DecodeAlaw(data[i])); });
    const double mulaw = Roughness(size, [&](size_t i) { return static_cast<double>(DecodeMulaw(data[i])); });
    const double pcm = Roughness(size / 2, [&](size_t i) {
        return static_cast<double>(static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8));
    });
    // Nothing smooth under any reading is not sound we can tell.
    const double smoothest = std::fmin(alaw, std::fmin(mulaw, pcm));
    if (smoothest > 0.9) return RawSound::Unknown;
    // The exact comparison holds because fmin returns one of its arguments unchanged. PCM wins
    // ties, so a run of one repeated byte, which scores 0 under all three readings, is told as
    // Pcm16.
    if (pcm == smoothest) return RawSound::Pcm16;
    return alaw <= mulaw ? RawSound::Alaw : RawSound::Mulaw;
}

// For example, 8300 lies within 400 of 8000 and gives 8000; 9000 is outside every band and gives
// 0.
uint32_t NearestSampleRate(double measured) {
    static const uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (const uint32_t rate : kRates)
        if (std::fabs(measured - rate) <= rate * 0.05) return rate;
    return 0;
}

std::unique_ptr<AudioFramer> MakeRawSoundFramer(RawSound sound, uint32_t sampleRate) {
    switch (sound) {
        case RawSound::Alaw: return MakeG711Framer(true);
        case RawSound::Mulaw: return MakeG711Framer(false);
        case RawSound::Pcm16: return MakePcm16Framer(sampleRate, 1);
        case RawSound::Unknown: break;
    }
    // Unknown gives null, so callers must check before adding data.
    return nullptr;
}
