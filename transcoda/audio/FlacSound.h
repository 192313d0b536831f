// Sound of whole samples (PCM, G.711) coded again as FLAC, losslessly, for
// an output format that has no place for the samples as recorded (MP4):
// G.711 is first decoded to 16-bit samples, as every decoder does; PCM is
// taken as it is. Coded with the reference FLAC library; each FLAC frame
// (4096 samples, the last one shorter) goes on to the next sink as one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "transcoda/audio/SoundSink.h"
#include "transcoda/formats/AudioFormat.h"

class FlacSound : public SoundSink {
public:
    // Whether sound of this format can be coded as FLAC here.
    static bool Codes(const AudioFormat& recorded);

    explicit FlacSound(const AudioFormat& recorded);
    // Where the frames go; before the first samples.
    void SendTo(SoundSink& out) { m_out = &out; }
    ~FlacSound() override;

    // The format of what goes on: FLAC, its STREAMINFO as a metadata block
    // (the last one) in `extra`. No tag when the encoder could not start.
    const AudioFormat& Format() const { return m_format; }
    // Whole samples of the recorded format.
    bool WriteSound(const uint8_t* data, size_t size, uint64_t samples) override;
    // Codes what is left as the last, shorter frame.
    bool Finish();

    // The encoder's output: metadata (no samples), or one frame.
    void Coded(const uint8_t* bytes, size_t size, uint32_t samples);

private:
    struct Encoder;

    AudioFormat m_recorded;
    AudioFormat m_format;
    SoundSink* m_out = nullptr;
    std::unique_ptr<Encoder> m_encoder;
    std::vector<uint8_t> m_metadata;  // what the encoder writes before its first frame
    std::vector<int32_t> m_samples;   // interleaved, for the encoder; its room kept
    bool m_failed = false;
};
