#include "transcoda/audio/FlacSound.h"

#include <FLAC/stream_encoder.h>

#include "transcoda/audio/G711.h"

namespace {
constexpr uint32_t kFrameSamples = 4096;
constexpr int kCompressionLevel = 5;  // the reference encoder's default
constexpr size_t kStreamInfoBlock = 4 + 34;  // a metadata block's header and STREAMINFO

bool Companded(const AudioFormat& audio) { return audio.tag == kWaveFormatAlaw || audio.tag == kWaveFormatMulaw; }
uint32_t BitsOf(const AudioFormat& audio) { return Companded(audio) ? 16 : audio.bitsPerSample; }
}  // namespace

struct FlacSound::Encoder {
    FLAC__StreamEncoder* coder = FLAC__stream_encoder_new();
    ~Encoder() {
        if (coder != nullptr) FLAC__stream_encoder_delete(coder);
    }
};

bool FlacSound::Codes(const AudioFormat& recorded) {
    if (recorded.channels == 0 || recorded.channels > 8 || recorded.sampleRate == 0 || recorded.sampleRate > 655350)
        return false;
    if (Companded(recorded)) return recorded.blockAlign == recorded.channels;
    const uint32_t bits = recorded.bitsPerSample;
    return recorded.tag == kWaveFormatPcm && (bits == 8 || bits == 16 || bits == 24) &&
           recorded.blockAlign == recorded.channels * bits / 8;
}

// The encoder hands on what it has coded: its metadata first, then one frame a call.
void FlacSound::Coded(const uint8_t* bytes, size_t size, uint32_t samples) {
    if (samples == 0) {
        m_metadata.insert(m_metadata.end(), bytes, bytes + size);
    } else if (m_out == nullptr || !m_out->WriteSound(bytes, size, samples)) {
        m_failed = true;
    }
}

namespace {
FLAC__StreamEncoderWriteStatus WriteCoded(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* client) {
    static_cast<FlacSound*>(client)->Coded(buffer, bytes, samples);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
}  // namespace

FlacSound::FlacSound(const AudioFormat& recorded) : m_recorded(recorded), m_encoder(new Encoder) {
    FLAC__StreamEncoder* coder = m_encoder->coder;
    if (coder == nullptr || !Codes(recorded)) return;
    const bool set = FLAC__stream_encoder_set_channels(coder, recorded.channels) &&
                     FLAC__stream_encoder_set_bits_per_sample(coder, BitsOf(recorded)) &&
                     FLAC__stream_encoder_set_sample_rate(coder, recorded.sampleRate) &&
                     FLAC__stream_encoder_set_compression_level(coder, kCompressionLevel) &&
                     FLAC__stream_encoder_set_blocksize(coder, kFrameSamples);
    if (!set || FLAC__stream_encoder_init_stream(coder, WriteCoded, nullptr, nullptr, nullptr, this) !=
                    FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return;
    // "fLaC", then STREAMINFO (and any other block): STREAMINFO alone, marked the last.
    if (m_metadata.size() < 4 + kStreamInfoBlock) return;
    m_format.tag = kWaveFormatFlac;
    m_format.channels = recorded.channels;
    m_format.sampleRate = recorded.sampleRate;
    m_format.bitsPerSample = static_cast<uint16_t>(BitsOf(recorded));
    m_format.blockAlign = 0;
    m_format.bytesPerSecond = recorded.sampleRate * recorded.channels * BitsOf(recorded) / 8;
    m_format.samplesPerFrame = kFrameSamples;
    m_format.extra.assign(m_metadata.begin() + 4, m_metadata.begin() + 4 + kStreamInfoBlock);
    m_format.extra[0] |= 0x80;
}

FlacSound::~FlacSound() = default;

bool FlacSound::WriteSound(const uint8_t* data, size_t size, uint64_t samples) {
    if (!m_format.Present() || m_failed) return false;
    const size_t values = static_cast<size_t>(samples) * m_recorded.channels;
    if (samples * m_recorded.blockAlign > size) return false;
    m_samples.resize(values);
    switch (m_recorded.tag) {
        case kWaveFormatAlaw:
            for (size_t i = 0; i < values; ++i) m_samples[i] = AlawToLinear(data[i]);
            break;
        case kWaveFormatMulaw:
            for (size_t i = 0; i < values; ++i) m_samples[i] = MulawToLinear(data[i]);
            break;
        default:
            if (m_recorded.bitsPerSample == 8) {
                for (size_t i = 0; i < values; ++i) m_samples[i] = static_cast<int32_t>(data[i]) - 128;
            } else if (m_recorded.bitsPerSample == 16) {
                for (size_t i = 0; i < values; ++i)
                    m_samples[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8));
            } else {
                for (size_t i = 0; i < values; ++i) {
                    const uint32_t value = static_cast<uint32_t>(data[3 * i] | data[3 * i + 1] << 8 | data[3 * i + 2] << 16);
                    m_samples[i] = static_cast<int32_t>(value << 8) >> 8;
                }
            }
            break;
    }
    return FLAC__stream_encoder_process_interleaved(m_encoder->coder, m_samples.data(), static_cast<uint32_t>(samples)) &&
           !m_failed;
}

bool FlacSound::Finish() {
    if (!m_format.Present()) return true;
    return FLAC__stream_encoder_finish(m_encoder->coder) && !m_failed;
}
