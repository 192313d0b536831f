// Coded sound found by its frame headers: AAC in ADTS (the headers removed,
// the AudioSpecificConfig they describe put in the format) and MPEG audio
// layers 1 to 3 (stored whole). A frame is taken once the header after it is
// seen too, or while in step (the previous frame was followed by this one);
// bytes between frames are skipped as damage.
#include <algorithm>
#include <vector>

#include "transcoda/audio/AudioFramerKinds.h"

namespace {

struct FrameHeader {
    size_t length = 0;        // of the whole frame, header included
    size_t headerLength = 0;  // bytes removed before storing (ADTS)
    uint32_t samples = 0;
    AudioFormat format;
};

const uint32_t kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

bool ReadAdts(const uint8_t* p, size_t size, FrameHeader& header) {
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
    const int profile = p[2] >> 6;
    const int rateIndex = (p[2] >> 2) & 0x0F;
    const int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
    const size_t length = static_cast<size_t>((p[3] & 3) << 11 | p[4] << 3 | p[5] >> 5);
    const size_t headerLength = (p[1] & 1) != 0 ? 7 : 9;
    // One raw block per frame, a channel layout in the header, a known rate.
    if (rateIndex >= 13 || channels == 0 || (p[6] & 3) != 0 || length <= headerLength || profile == 3) return false;
    header.length = length;
    header.headerLength = headerLength;
    header.samples = 1024;
    AudioFormat& f = header.format;
    f.tag = kWaveFormatAac;
    f.channels = static_cast<uint16_t>(channels);
    f.sampleRate = kAdtsRates[rateIndex];
    f.bitsPerSample = 16;
    f.blockAlign = 1024;
    f.samplesPerFrame = 1024;
    const int objectType = profile + 1;
    f.extra = {static_cast<uint8_t>(objectType << 3 | rateIndex >> 1),
               static_cast<uint8_t>((rateIndex & 1) << 7 | channels << 3)};
    return true;
}

// Kilobits per second by version (MPEG-1, MPEG-2/2.5), layer (1, 2, 3) and index.
const uint16_t kMpegBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
const uint32_t kMpegRates[3] = {44100, 48000, 32000};

bool ReadMpegAudio(const uint8_t* p, size_t size, FrameHeader& header) {
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    const bool mpeg1 = version == 3;
    const uint32_t rate = kMpegRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint32_t bitrate = kMpegBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000u;
    const uint32_t padding = (p[2] >> 1) & 1;
    const uint16_t channels = (p[3] >> 6) == 3 ? 1 : 2;
    if (layer == 1) {
        header.length = (12 * bitrate / rate + padding) * 4;
        header.samples = 384;
    } else {
        const uint32_t samples = layer == 3 && !mpeg1 ? 576 : 1152;
        header.length = samples / 8 * bitrate / rate + padding;
        header.samples = samples;
    }
    header.headerLength = 0;
    AudioFormat& f = header.format;
    f.tag = layer == 3 ? kWaveFormatMpegLayer3 : kWaveFormatMpeg;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = 0;
    f.blockAlign = static_cast<uint16_t>(header.samples);
    f.bytesPerSecond = bitrate / 8;
    f.samplesPerFrame = header.samples;
    if (layer == 3) {
        // MPEGLAYER3WAVEFORMAT: id, flags, block size, frames per block, codec delay.
        const uint16_t block = static_cast<uint16_t>(header.length);
        f.extra = {1, 0, 2, 0, 0, 0, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), 1, 0, 0, 0};
    } else {
        // MPEG1WAVEFORMAT: layer, bit rate, mode, mode extension, emphasis, flags, two PTS words.
        const uint8_t mode = static_cast<uint8_t>(1u << (p[3] >> 6));
        f.extra.assign(22, 0);
        f.extra[0] = static_cast<uint8_t>(layer == 1 ? 1 : 2);
        for (int i = 0; i < 4; ++i) f.extra[2 + i] = static_cast<uint8_t>(bitrate >> (8 * i));
        f.extra[6] = mode;
        f.extra[8] = static_cast<uint8_t>(1u << (p[3] >> 4 & 3));
        f.extra[12] = static_cast<uint8_t>(8 | (mpeg1 ? 16 : 0));  // ACM_MPEG_ID_MPEG1 when it is
    }
    return header.length > 4;
}

// AC-3 frame sizes in 16-bit words by frame size code, for 48, 44.1 and 32 kHz.
const uint16_t kAc3Words[3][38] = {
    {64, 64, 80, 80, 96, 96, 112, 112, 128, 128, 160, 160, 192, 192, 224, 224, 256, 256, 320, 320,
     384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280},
    {69, 70, 87, 88, 104, 105, 121, 122, 139, 140, 174, 175, 208, 209, 243, 244, 278, 279, 348, 349,
     417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394},
    {96, 96, 120, 120, 144, 144, 168, 168, 192, 192, 240, 240, 288, 288, 336, 336, 384, 384, 480, 480,
     576, 576, 672, 672, 768, 768, 960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920}};
const uint16_t kAc3Kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
const uint32_t kAc3Rates[3] = {48000, 44100, 32000};
const uint16_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};  // by audio coding mode, without the LFE

bool ReadAc3(const uint8_t* p, size_t size, FrameHeader& header) {
    if (size < 8 || p[0] != 0x0B || p[1] != 0x77) return false;
    const int rateCode = p[4] >> 6;
    const int sizeCode = p[4] & 0x3F;
    const int bsid = p[5] >> 3;
    if (rateCode == 3 || sizeCode >= 38 || bsid > 10) return false;  // E-AC-3 (bsid 16) is not this
    const int mode = p[6] >> 5;
    // After the coding mode: mixing levels that depend on it, then the LFE bit.
    int bit = 3;
    if ((mode & 1) != 0 && mode != 1) bit += 2;
    if ((mode & 4) != 0) bit += 2;
    if (mode == 2) bit += 2;
    const bool lfe = (((p[6] << 8 | p[7]) >> (15 - bit)) & 1) != 0;
    header.length = 2u * kAc3Words[rateCode][sizeCode];
    header.headerLength = 0;
    header.samples = 1536;
    AudioFormat& f = header.format;
    f.tag = kWaveFormatAc3;
    f.channels = static_cast<uint16_t>(kAc3Channels[mode] + (lfe ? 1 : 0));
    f.sampleRate = kAc3Rates[rateCode];
    f.bitsPerSample = 0;
    f.blockAlign = 1536;
    f.bytesPerSecond = kAc3Kbps[sizeCode / 2] * 1000u / 8;
    f.samplesPerFrame = 1536;
    f.extra.clear();
    // The dac3 box's fields (ISO base media keeps them beside the frames):
    // fscod 2, bsid 5, bsmod 3, acmod 3, lfeon 1, bit_rate_code 5, 5 reserved.
    const uint32_t dac3 = static_cast<uint32_t>(rateCode) << 22 | static_cast<uint32_t>(bsid) << 17 |
                          static_cast<uint32_t>(p[5] & 7) << 14 | static_cast<uint32_t>(mode) << 11 |
                          (lfe ? 1u : 0u) << 10 | static_cast<uint32_t>(sizeCode / 2) << 5;
    f.isoConfig = {static_cast<uint8_t>(dac3 >> 16), static_cast<uint8_t>(dac3 >> 8), static_cast<uint8_t>(dac3)};
    return true;
}

class SyncFramer : public AudioFramer {
public:
    using Reader = bool (*)(const uint8_t*, size_t, FrameHeader&);
    explicit SyncFramer(Reader read) : m_read(read) {}

    void Add(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time,
             SoundQueue& frames) override {
        if (startsPacket && time.hasPts) m_packetStarts.Add(m_total, time);
        m_total += size;
        m_bytes.insert(m_bytes.end(), data, data + size);
        size_t at = 0;
        for (;;) {
            FrameHeader header;
            if (m_bytes.size() - at < 9) break;
            if (!m_read(m_bytes.data() + at, m_bytes.size() - at, header)) {
                m_inStep = false;
                ++at;
                continue;
            }
            const size_t end = at + header.length;
            if (end > m_bytes.size()) {
                if (header.length > kMaxFrame) {
                    ++at;
                    continue;
                }
                break;
            }
            FrameHeader next;
            const bool nextFits = m_bytes.size() - end >= 9;
            if (!m_inStep && !nextFits) break;  // wait for the header after it
            if (!m_inStep && !m_read(m_bytes.data() + end, m_bytes.size() - end, next)) {
                ++at;
                continue;
            }
            Take(header, m_bytes.data() + at, m_total - m_bytes.size() + at, frames);
            m_inStep = true;
            at = end;
        }
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void Flush(SoundQueue& frames) override {
        FrameHeader header;
        if (m_inStep && m_read(m_bytes.data(), m_bytes.size(), header) && header.length <= m_bytes.size())
            Take(header, m_bytes.data(), m_total - m_bytes.size(), frames);
        m_bytes.clear();
    }

private:
    static constexpr size_t kMaxFrame = 8192;

    void Take(const FrameHeader& header, const uint8_t* frameStart, uint64_t offset, SoundQueue& frames) {
        if (!m_format.Present()) {
            m_format = header.format;
        } else if (header.format.sampleRate != m_format.sampleRate || header.format.channels != m_format.channels ||
                   header.format.tag != m_format.tag) {
            return;  // the AVI's stream has one format
        }
        AudioFrame frame;
        frame.bytes.assign(frameStart + header.headerLength, frameStart + header.length);
        frame.samples = header.samples;
        // The timestamp of the last PES packet that began at or before this frame.
        const PesTimestamps time = m_packetStarts.TakeUpTo(offset);
        if (time.hasPts) {
            frame.hasPts = true;
            frame.pts = time.pts;
        }
        frames.PushBack(std::move(frame));
    }

    Reader m_read;
    std::vector<uint8_t> m_bytes;
    uint64_t m_total = 0;  // bytes added so far
    bool m_inStep = false;
    PacketStamps m_packetStarts;
};

}  // namespace

size_t AdtsFrameLength(const uint8_t* p, size_t size) {
    FrameHeader header;
    return ReadAdts(p, size, header) ? header.length : 0;
}

size_t MpegAudioFrameLength(const uint8_t* p, size_t size) {
    FrameHeader header;
    return ReadMpegAudio(p, size, header) ? header.length : 0;
}

size_t Ac3FrameLength(const uint8_t* p, size_t size) {
    FrameHeader header;
    return ReadAc3(p, size, header) ? header.length : 0;
}

std::unique_ptr<AudioFramer> MakeAc3Framer() { return std::unique_ptr<AudioFramer>(new SyncFramer(ReadAc3)); }
std::unique_ptr<AudioFramer> MakeAdtsFramer() { return std::unique_ptr<AudioFramer>(new SyncFramer(ReadAdts)); }
std::unique_ptr<AudioFramer> MakeMpegAudioFramer() {
    return std::unique_ptr<AudioFramer>(new SyncFramer(ReadMpegAudio));
}
