// Sound of whole samples (PCM, G.711) coded again as FLAC, losslessly, for
// an output format that has no place for the samples as recorded (MP4):
// G.711 is first decoded to 16-bit samples, as every decoder does; PCM is
// taken as it is. Coded with the reference FLAC library on a thread of its
// own, so that coding overlaps the rest of the conversion; each FLAC frame
// (4096 samples, the last one shorter) goes on to the next sink as one chunk.
//
// What goes on, and when, does not depend on how the threads run: the
// frames the coder made from the first n chunks go on when chunk
// n + kLagChunks comes (the caller waits for the coder if it must), the
// rest at Finish. So the output is the same bytes every time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transcoda/audio/SoundSink.h"
#include "transcoda/formats/AudioFormat.h"

class FlacSound : public SoundSink {
public:
    // Chunks the coder may be behind; bounds what waits for it.
    static constexpr uint64_t kLagChunks = 16;

    // Whether sound of this format can be coded as FLAC here.
    static bool Codes(const AudioFormat& recorded);

    explicit FlacSound(const AudioFormat& recorded);
    ~FlacSound() override;

    // The format of what goes on: FLAC, its STREAMINFO as a metadata block
    // (the last one) in `extra`. No tag when the coder could not start.
    const AudioFormat& Format() const { return m_format; }
    // Where the frames go; before the first samples.
    void SendTo(SoundSink& out) { m_out = &out; }
    // Whole samples of the recorded format.
    bool WriteSound(const uint8_t* data, size_t size, uint64_t samples) override;
    // Time without sound passes on as time where the next sink lets it: the
    // samples before it are coded to their end (the last frame shorter) and
    // the coder starts again after it.
    bool PassesTime() const override { return m_out != nullptr && m_out->PassesTime(); }
    bool PassTime(uint64_t samples) override;
    // Codes what is left as the last, shorter frame, and hands on every frame.
    bool Finish();

    // The coder's output: metadata (no samples), or one frame.
    void Coded(const uint8_t* bytes, size_t size, uint32_t samples);

private:
    struct Encoder;
    struct Chunk {
        uint64_t index;
        std::vector<int32_t> samples;  // interleaved
        bool last = false;             // no samples: the end
        uint64_t passed = 0;           // no samples: this much time without sound
    };
    struct Frame {
        uint64_t chunk;  // coded while this chunk was
        std::vector<uint8_t> bytes;
        uint32_t samples;
        uint64_t passed = 0;  // no bytes: time without sound
    };
    bool StartCoder();  // the coder's settings, then its stream begun
    void Code();  // the coder's thread
    // Waits until the coder is past `chunk`, then hands on its frames up to it.
    bool HandOnUpTo(uint64_t chunk);

    AudioFormat m_recorded;
    AudioFormat m_format;
    SoundSink* m_out = nullptr;
    std::unique_ptr<Encoder> m_encoder;
    std::vector<uint8_t> m_metadata;  // what the coder writes before its first frame

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;  // waiting for the coder
    std::deque<Frame> m_frames;  // coded, waiting to go on
    uint64_t m_given = 0;        // chunks given to the coder
    uint64_t m_coded = 0;        // chunks it has coded
    uint64_t m_coding = 0;       // the chunk it codes now
    bool m_failed = false;
    bool m_finished = false;
    std::thread m_thread;
};
