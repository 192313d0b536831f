// Sample streams: G.711 and the linear PCM of program streams. Their bytes go
// into the AVI as they are (PCM turned little-endian), a PES packet a chunk.
#include <utility>
#include <vector>

#include "transcoda/audio/AudioFramerKinds.h"

namespace {

class SampleFramer : public AudioFramer {
public:
    // Samples as they are (G.711, little-endian PCM).
    void Add(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time,
             SoundQueue& frames) override {
        Take(data, size, startsPacket, time, frames);
    }
    void Flush(SoundQueue& frames) override {
        Emit(frames);
        m_pending = AudioFrame();  // less than one sample: nothing to keep
    }

protected:
    // 16-bit little-endian samples at this rate.
    void SetPcm16(uint32_t rate, uint16_t channels) {
        m_format.tag = kWaveFormatPcm;
        m_format.channels = channels;
        m_format.sampleRate = rate;
        m_format.bitsPerSample = 16;
        m_format.blockAlign = static_cast<uint16_t>(2 * channels);
        m_format.bytesPerSecond = rate * m_format.blockAlign;
    }
    // Starts a new chunk at each PES packet (or when one grows large: a
    // transport stream hands a packet on in pieces).
    void Take(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time,
              SoundQueue& frames) {
        if (startsPacket || m_pending.bytes.size() >= kMaxChunk) {
            Emit(frames);
            m_pending.hasPts = startsPacket && time.hasPts && m_pending.bytes.empty();
            m_pending.pts = time.pts;
        }
        m_pending.bytes.insert(m_pending.bytes.end(), data, data + size);
    }

private:
    // Hands on the whole samples held; a partial one (a packet that ends
    // inside a sample) stays for the next chunk.
    void Emit(SoundQueue& frames) {
        const size_t block = m_format.blockAlign;
        if (m_pending.bytes.size() < block || block == 0) return;
        AudioFrame frame;
        const size_t whole = m_pending.bytes.size() / block * block;
        frame.samples = static_cast<uint32_t>(whole / block);
        frame.hasPts = m_pending.hasPts;
        frame.pts = m_pending.pts;
        frame.bytes.assign(m_pending.bytes.begin(), m_pending.bytes.begin() + static_cast<std::ptrdiff_t>(whole));
        m_pending.bytes.erase(m_pending.bytes.begin(), m_pending.bytes.begin() + static_cast<std::ptrdiff_t>(whole));
        m_pending.hasPts = false;
        frames.PushBack(std::move(frame));
    }

    static constexpr size_t kMaxChunk = 16 * 1024;
    AudioFrame m_pending;
};

class G711Framer : public SampleFramer {
public:
    explicit G711Framer(bool alaw) : m_alaw(alaw) {
        // Recorders write G.711 as telephones do: 8 kHz, mono.
        m_format.tag = alaw ? kWaveFormatAlaw : kWaveFormatMulaw;
        m_format.channels = 1;
        m_format.sampleRate = 8000;
        m_format.bitsPerSample = 8;
        m_format.blockAlign = 1;
        m_format.bytesPerSecond = 8000;
    }
    int SilenceByte() const override { return m_alaw ? 0xD5 : 0xFF; }

private:
    bool m_alaw;
};

// DVD linear PCM in private stream 1: each packet's payload starts with the
// sub-stream id, a frame count, a pointer, and three bytes of format; the
// samples are big-endian.
class DvdLpcmFramer : public SampleFramer {
public:
    void Add(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time,
             SoundQueue& frames) override {
        if (!startsPacket || size < 7) return;
        const int quantisation = data[5] >> 6;
        const uint32_t rate = (data[5] >> 4 & 3) == 0 ? 48000 : (data[5] >> 4 & 3) == 1 ? 96000 : 0;
        const uint16_t channels = static_cast<uint16_t>((data[5] & 7) + 1);
        if (quantisation != 0 || rate == 0) {
            return;  // 20- and 24-bit samples are packed in a way WAVE does not take
        }
        if (!m_format.Present()) {
            SetPcm16(rate, channels);
        } else if (channels != m_format.channels || rate != m_format.sampleRate) {
            return;  // the AVI's stream has one format
        }
        m_swapped.assign(data + 7, data + size);
        m_swapped.resize(m_swapped.size() & ~size_t(1));
        for (size_t i = 0; i + 1 < m_swapped.size(); i += 2) std::swap(m_swapped[i], m_swapped[i + 1]);
        Take(m_swapped.data(), m_swapped.size(), true, time, frames);
    }
    int SilenceByte() const override { return 0; }

private:
    std::vector<uint8_t> m_swapped;
};

class Pcm16Framer : public SampleFramer {
public:
    Pcm16Framer(uint32_t sampleRate, uint16_t channels) { SetPcm16(sampleRate, channels); }
    int SilenceByte() const override { return 0; }
};

}  // namespace

std::unique_ptr<AudioFramer> MakePcm16Framer(uint32_t sampleRate, uint16_t channels) {
    return std::unique_ptr<AudioFramer>(new Pcm16Framer(sampleRate, channels));
}
std::unique_ptr<AudioFramer> MakeG711Framer(bool alaw) { return std::unique_ptr<AudioFramer>(new G711Framer(alaw)); }
std::unique_ptr<AudioFramer> MakeDvdLpcmFramer() { return std::unique_ptr<AudioFramer>(new DvdLpcmFramer()); }
