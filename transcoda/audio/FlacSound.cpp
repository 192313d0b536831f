/*
 * Codes PCM or G.711 sound to FLAC on its own thread and passes the frames on from the caller's
 * thread. WriteSound, PassTime and Finish queue numbered chunks; Code takes them in order, and the
 * encoder's callback queues each frame under the number of the chunk being coded. The same three
 * calls hand frames on through HandOnUpTo, a fixed number of chunks behind, so what a call writes
 * depends on the chunk count, not on the thread's speed. One lock guards both queues and the
 * progress marks.
 */
#include "transcoda/audio/FlacSound.h"

#include <FLAC/stream_encoder.h>

#include <utility>

#include "transcoda/audio/G711.h"

namespace {
constexpr uint32_t kFrameSamples = 4096;
// The fastest of the reference encoder's levels (fixed predictors): the
// sound is a small part of the file, and coding it stays well behind the
// pictures' pace.
constexpr int kCompressionLevel = 0;
constexpr size_t kStreamInfoBlock = 4 + 34;  // a metadata block's header and STREAMINFO

bool Companded(const AudioFormat& audio) { return audio.tag == kWaveFormatAlaw || audio.tag == kWaveFormatMulaw; }
// G.711 is stored in 8 bits but expanded to 16-bit linear before coding, so the encoder is told
// 16.
uint32_t BitsOf(const AudioFormat& audio) { return Companded(audio) ? 16 : audio.bitsPerSample; }

FLAC__StreamEncoderWriteStatus WriteCoded(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* client) {
    static_cast<FlacSound*>(client)->Coded(buffer, bytes, samples);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
}  // namespace

struct FlacSound::Encoder {
    FLAC__StreamEncoder* coder = FLAC__stream_encoder_new();
    ~Encoder() {
        if (coder != nullptr) FLAC__stream_encoder_delete(coder);
    }
};

// The blockAlign tests admit only tightly packed samples (16-bit stereo: 2 * 16 / 8 = 4 bytes),
// which WriteSound's byte indexing relies on.
bool FlacSound::Codes(const AudioFormat& recorded) {
    if (recorded.channels == 0 || recorded.channels > 8 || recorded.sampleRate == 0 || recorded.sampleRate > 655350)
        return false;
    if (Companded(recorded)) return recorded.blockAlign == recorded.channels;
    const uint32_t bits = recorded.bitsPerSample;
    return recorded.tag == kWaveFormatPcm && (bits == 8 || bits == 16 || bits == 24) &&
           recorded.blockAlign == recorded.channels * bits / 8;
}

// Finishing a stream resets the encoder's settings, so each start sets them all again. The init
// call delivers the metadata through WriteCoded before it returns.
bool FlacSound::StartCoder() {
    FLAC__StreamEncoder* coder = m_encoder->coder;
    const bool set = FLAC__stream_encoder_set_channels(coder, m_recorded.channels) &&
                     FLAC__stream_encoder_set_bits_per_sample(coder, BitsOf(m_recorded)) &&
                     FLAC__stream_encoder_set_sample_rate(coder, m_recorded.sampleRate) &&
                     FLAC__stream_encoder_set_compression_level(coder, kCompressionLevel) &&
                     FLAC__stream_encoder_set_blocksize(coder, kFrameSamples);
    return set && FLAC__stream_encoder_init_stream(coder, WriteCoded, nullptr, nullptr, nullptr, this) ==
                      FLAC__STREAM_ENCODER_INIT_STATUS_OK;
}

// After an early return m_format stays unset and no thread runs: WriteSound and PassTime then
// answer false, and Finish has nothing to do.
FlacSound::FlacSound(const AudioFormat& recorded) : m_recorded(recorded), m_encoder(new Encoder) {
    if (m_encoder->coder == nullptr || !Codes(recorded)) return;
    // The metadata is written here, on this thread, before any frame.
    if (!StartCoder()) return;
    // "fLaC", then STREAMINFO (and any other block): STREAMINFO alone, marked the last.
    if (m_metadata.size() < 4 + kStreamInfoBlock) return;
    m_format.tag = kWaveFormatFlac;
    m_format.channels = recorded.channels;
    m_format.sampleRate = recorded.sampleRate;
    m_format.bitsPerSample = static_cast<uint16_t>(BitsOf(recorded));
    m_format.blockAlign = 0;
    m_format.bytesPerSecond = recorded.sampleRate * recorded.channels * BitsOf(recorded) / 8;
    m_format.samplesPerFrame = kFrameSamples;
    // Skips the 4-byte marker and keeps the next 38 bytes: the block's 4-byte header and its 34
    // bytes of content.
    m_format.extra.assign(m_metadata.begin() + 4, m_metadata.begin() + 4 + kStreamInfoBlock);
    m_format.extra[0] |= 0x80;
    // Started last, because Coded reads m_format on the new thread without the lock.
    m_thread = std::thread(&FlacSound::Code, this);
}

FlacSound::~FlacSound() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_finished = true;
        // With the queue emptied, Code returns once the chunk in hand is coded; frames not yet
        // handed on are dropped.
        m_chunks.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_encoder.reset();  // may code a last frame: while what it goes to is still here
}

void FlacSound::Coded(const uint8_t* bytes, size_t size, uint32_t samples) {
    // The encoder reports zero samples for metadata and a positive count for a sound frame.
    if (samples == 0) {
        // The first stream's, read by the constructor; a stream begun again after a pause repeats it.
        if (!m_format.Present()) m_metadata.insert(m_metadata.end(), bytes, bytes + size);
        return;
    }
    Frame frame{0, std::vector<uint8_t>(bytes, bytes + size), samples};
    std::lock_guard<std::mutex> guard(m_lock);
    // A frame belongs to the chunk that completed it, not the one it begins in: with chunks of
    // 1000 samples, the first frame of 4096 comes out during the fifth.
    frame.chunk = m_coding;
    m_frames.push_back(std::move(frame));
}

void FlacSound::Code() {
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> wait(m_lock);
            m_changed.wait(wait, [&] { return !m_chunks.empty() || m_finished; });
            if (m_chunks.empty()) return;
            chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_coding = chunk.index;
        }
        bool ok = true;
        // Coding runs without the lock, since Coded takes it from inside these calls and the
        // caller can go on queueing.
        try {
            if (chunk.passed > 0) {
                // What was given is coded to its end, the pause goes on after its frames, and a new stream begins.
                ok = FLAC__stream_encoder_finish(m_encoder->coder) != 0;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_frames.push_back(Frame{chunk.index, {}, 0, chunk.passed});
                }
                ok = ok && StartCoder();
            } else {
                ok = chunk.last ? FLAC__stream_encoder_finish(m_encoder->coder) != 0
                                : FLAC__stream_encoder_process_interleaved(
                                      m_encoder->coder, chunk.samples.data(),
                                      static_cast<uint32_t>(chunk.samples.size() / m_recorded.channels)) != 0;
            }
        } catch (...) {
            ok = false;  // no memory for a frame: this sound fails, the conversion says so
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set after a failure too. Every chunk numbered below m_coded has been dealt with, so
            // its frames are all in m_frames.
            m_coded = chunk.index + 1;
            if (!ok) m_failed = true;
        }
        m_changed.notify_all();
        if (chunk.last) return;
    }
}

// Waits until that chunk is coded, then moves its frames and earlier ones out under the lock and
// writes them after releasing it, so coding continues during output. Later frames stay queued even
// if ready. Nothing here clears m_failed, so one failure makes all further calls fail.
bool FlacSound::HandOnUpTo(uint64_t chunk) {
    std::deque<Frame> ready;
    {
        std::unique_lock<std::mutex> wait(m_lock);
        m_changed.wait(wait, [&] { return m_coded > chunk || m_failed; });
        if (m_failed) return false;
        while (!m_frames.empty() && m_frames.front().chunk <= chunk) {
            ready.push_back(std::move(m_frames.front()));
            m_frames.pop_front();
        }
    }
    for (const Frame& frame : ready) {
        if (m_out == nullptr) return false;
        const bool ok = frame.passed > 0 ? m_out->PassTime(frame.passed)
                                         : m_out->WriteSound(frame.bytes.data(), frame.bytes.size(), frame.samples);
        if (!ok) return false;
    }
    return true;
}

bool FlacSound::WriteSound(const uint8_t* data, size_t size, uint64_t samples) {
    // The count is per channel; bytes beyond the counted samples are ignored.
    if (!m_format.Present() || samples * m_recorded.blockAlign > size) return false;
    Chunk chunk{m_given++, std::vector<int32_t>(static_cast<size_t>(samples) * m_recorded.channels)};
    std::vector<int32_t>& values = chunk.samples;
    switch (m_recorded.tag) {
        case kWaveFormatAlaw:
            for (size_t i = 0; i < values.size(); ++i) values[i] = AlawToLinear(data[i]);
            break;
        case kWaveFormatMulaw:
            for (size_t i = 0; i < values.size(); ++i) values[i] = MulawToLinear(data[i]);
            break;
        default:
            if (m_recorded.bitsPerSample == 8) {
                // 8-bit PCM is unsigned with silence at 128, which becomes 0.
                for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(data[i]) - 128;
            } else if (m_recorded.bitsPerSample == 16) {
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8));
            } else {
                for (size_t i = 0; i < values.size(); ++i) {
                    const uint32_t value = static_cast<uint32_t>(data[3 * i] | data[3 * i + 1] << 8 | data[3 * i + 2] << 16);
                    // Shifting up and back extends the sign of 24 bits: 0xFFFFFF becomes
                    // 0xFFFFFF00, then -1.
                    values[i] = static_cast<int32_t>(value << 8) >> 8;
                }
            }
            break;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_chunks.push_back(std::move(chunk));
    }
    m_changed.notify_all();
    // With a lag of 2, the third call waits for the first chunk (3 - 1 - 2 = 0); before that the
    // subtraction would go below zero. The wait also keeps the queue from growing without limit.
    return m_given <= kLagChunks || HandOnUpTo(m_given - 1 - kLagChunks);
}

// The pause is queued like sound, so it reaches the output after the frames of all earlier chunks.
bool FlacSound::PassTime(uint64_t samples) {
    if (!m_format.Present() || !PassesTime()) return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Chunk chunk{m_given++, {}};
        chunk.passed = samples;
        m_chunks.push_back(std::move(chunk));
    }
    m_changed.notify_all();
    return m_given <= kLagChunks || HandOnUpTo(m_given - 1 - kLagChunks);
}

bool FlacSound::Finish() {
    if (!m_format.Present()) return true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The last chunk makes the encoder code its remaining partial frame and ends the thread,
        // so nothing can be queued after it.
        m_chunks.push_back(Chunk{m_given++, {}, true});
    }
    m_changed.notify_all();
    return HandOnUpTo(m_given - 1);
}
