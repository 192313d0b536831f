// A test-side writer of the framings widely sold recorders write, from
// their public descriptions: every picture (or, for one of them, every unit
// of a picture) and every block of sound in a frame, with a file header
// before the first frame, one or two cameras interleaved, and the damage
// recorders leave (a stretch of zeros in the middle; the zero-filled tail
// of a file made at full size is added by the caller, as a hole).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/transcoda/support/RecorderFrameWriter.h"

namespace test {

enum class KnownFraming { Dhav, StartCodeKinds, Hxvs };

struct KnownFramingCase {
    KnownFraming framing = KnownFraming::Dhav;
    bool hevc = false;
    std::string sound;        // alaw, mulaw, s16le, adts, mp2, or "" for none
    size_t fileHeader = 0;    // bytes of the recorder's own before the first frame
    int channels = 1;         // cameras interleaved, numbered from 0
};

// The date the frames carry: 2024-06-15 12:30:45 UTC at the first picture.
constexpr uint64_t kKnownDateStart = 1718454645;

class KnownFramingWriter {
public:
    explicit KnownFramingWriter(const KnownFramingCase& c) : m_c(c) {}

    // The recording, and where each frame that holds a picture (or a unit
    // of one) begins and ends: [begin, end) and the picture's number.
    struct Placed {
        size_t begin, end, picture;
    };
    std::vector<uint8_t> Write(const std::vector<RecorderPayload>& frames, std::vector<Placed>* placed = nullptr) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < m_c.fileHeader; ++i) out.push_back(i < 8 ? static_cast<uint8_t>("RECORDER"[i]) : static_cast<uint8_t>(i * 7));
        if (m_c.framing == KnownFraming::Hxvs) {
            Text(out, "HXVS");
            Put(out, 176, 4);
            Put(out, 144, 4);
            Put(out, 0, 4);
        }
        size_t picture = 0;
        uint32_t number = 0;
        for (const RecorderPayload& frame : frames) {
            for (int channel = 0; channel < m_c.channels; ++channel) {
                if (frame.picture && m_c.framing == KnownFraming::Hxvs) {
                    // Each unit of a picture in a frame of its own, with the picture's time.
                    for (const std::vector<uint8_t>& unit : Units(frame.bytes)) {
                        const size_t begin = out.size();
                        Hxvs(out, frame, unit);
                        if (placed != nullptr && channel == 0) placed->push_back({begin, out.size(), picture});
                    }
                    continue;
                }
                const size_t begin = out.size();
                switch (m_c.framing) {
                    case KnownFraming::Dhav: Dhav(out, frame, channel, number++); break;
                    case KnownFraming::StartCodeKinds: StartCodeKinds(out, frame); break;
                    case KnownFraming::Hxvs: Hxvs(out, frame, frame.bytes); break;
                }
                if (placed != nullptr && frame.picture && channel == 0) placed->push_back({begin, out.size(), picture});
            }
            picture += frame.picture;
            // Now and then, a frame of information with no media.
            if (frame.picture && picture % 25 == 0) Information(out, frame);
        }
        if (m_c.framing == KnownFraming::Hxvs) {
            // The index: "HXFI", then entries and zeros to about 200 KB.
            Text(out, "HXFI");
            const size_t end = out.size() + 200000;
            for (size_t i = 0; i < 64; ++i) Put(out, i * 1000, 4);
            out.resize(end, 0);
        }
        return out;
    }

private:
    static void Put(std::vector<uint8_t>& out, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    static void Text(std::vector<uint8_t>& out, const char* text) {
        for (; *text != '\0'; ++text) out.push_back(static_cast<uint8_t>(*text));
    }
    static uint64_t Ms(const RecorderPayload& frame) { return static_cast<uint64_t>(frame.seconds * 1000 + 0.5); }
    uint8_t SoundCode(KnownFraming framing) const {
        if (m_c.sound == "alaw") return 0x0E;
        if (m_c.sound == "mulaw") return 0x0A;
        if (m_c.sound == "s16le") return 0x0C;
        if (m_c.sound == "mp2") return 0x1F;
        return framing == KnownFraming::Dhav ? 0x1A : 0x0E;
    }

    // A 24-byte header, typed extension items, the payload, "dhav" and the length.
    void Dhav(std::vector<uint8_t>& out, const RecorderPayload& frame, int channel, uint32_t number) const {
        std::vector<uint8_t> extension;
        if (frame.picture && frame.key) {
            extension = {0x80, 0, 176 / 8, 144 / 8, 0x81, 0, static_cast<uint8_t>(m_c.hevc ? 0x0C : 0x02), 25};
        } else if (!frame.picture) {
            const uint8_t rateIndex = m_c.sound == "adts" ? 4 : m_c.sound == "mp2" ? 7 : 0;  // 16000, 32000 or 8000 Hz
            extension = {0x83, 1, SoundCode(KnownFraming::Dhav), rateIndex};
        }
        const uint32_t length = static_cast<uint32_t>(24 + extension.size() + frame.bytes.size() + 8);
        const size_t start = out.size();
        Text(out, "DHAV");
        out.push_back(!frame.picture ? 0xF0 : frame.key ? 0xFD : 0xFC);
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(channel));
        out.push_back(0);
        Put(out, number, 4);
        Put(out, length, 4);
        Put(out, RecorderFrameWriter::PackedDate(kKnownDateStart + Ms(frame) / 1000), 4);
        Put(out, (60000 + Ms(frame)) & 0xFFFF, 2);  // wraps 5.5 s in
        out.push_back(static_cast<uint8_t>(extension.size()));
        uint8_t sum = 0;
        for (size_t i = start; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
        out.push_back(sum);
        out.insert(out.end(), extension.begin(), extension.end());
        out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
        Text(out, "dhav");
        Put(out, length, 4);
    }

    // Frames that open as start codes, the kind in the fourth byte.
    void StartCodeKinds(std::vector<uint8_t>& out, const RecorderPayload& frame) const {
        const uint8_t code[] = {0, 0, 1};
        out.insert(out.end(), code, code + 3);
        if (frame.picture && frame.key) {
            out.push_back(0xFC);
            out.push_back(m_c.hevc ? 3 : 2);
            out.push_back(25);
            out.push_back(176 / 8);
            out.push_back(144 / 8);
            Put(out, RecorderFrameWriter::PackedDate(kKnownDateStart + Ms(frame) / 1000), 4);
            Put(out, frame.bytes.size(), 4);
        } else if (frame.picture) {
            out.push_back(0xFD);
            Put(out, frame.bytes.size(), 4);
        } else {
            out.push_back(0xFA);
            out.push_back(SoundCode(KnownFraming::StartCodeKinds));
            out.push_back(0);  // 8000 Hz
            Put(out, frame.bytes.size(), 2);
        }
        out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
    }

    // A 16-byte header whose magic says the kind.
    void Hxvs(std::vector<uint8_t>& out, const RecorderPayload& frame, const std::vector<uint8_t>& payload) const {
        const bool picture = frame.picture;
        Text(out, picture ? "HXVF" : "HXAF");
        Put(out, payload.size() + (picture ? 0 : 4), 4);
        Put(out, Ms(frame), 4);
        Put(out, picture && frame.key ? 1 : 0, 4);
        if (!picture) {
            const uint8_t block[] = {0x00, 0x01, 0x50, 0x00};
            out.insert(out.end(), block, block + 4);
        }
        out.insert(out.end(), payload.begin(), payload.end());
    }

    // A frame that carries no media: a few bytes of the recorder's.
    void Information(std::vector<uint8_t>& out, const RecorderPayload& frame) const {
        const std::vector<uint8_t> data(20, 0x5A);
        if (m_c.framing == KnownFraming::Dhav) {
            const uint32_t length = static_cast<uint32_t>(24 + data.size() + 8);
            Text(out, "DHAV");
            const uint8_t fields[] = {0xF1, 0, 0, 0};
            out.insert(out.end(), fields, fields + 4);
            Put(out, 0, 4);
            Put(out, length, 4);
            Put(out, RecorderFrameWriter::PackedDate(kKnownDateStart + Ms(frame) / 1000), 4);
            Put(out, 0, 4);
            out.insert(out.end(), data.begin(), data.end());
            Text(out, "dhav");
            Put(out, length, 4);
        } else if (m_c.framing == KnownFraming::StartCodeKinds) {
            const uint8_t head[] = {0, 0, 1, 0xF9, 1, 1};
            out.insert(out.end(), head, head + 6);
            Put(out, data.size(), 2);
            out.insert(out.end(), data.begin(), data.end());
        }
    }

    // The units of a picture, each with its start code.
    static std::vector<std::vector<uint8_t>> Units(const std::vector<uint8_t>& picture) {
        std::vector<size_t> starts;
        for (size_t i = 0; i + 3 <= picture.size(); ++i) {
            if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1) {
                starts.push_back(i > 0 && picture[i - 1] == 0 ? i - 1 : i);
                i += 2;
            }
        }
        std::vector<std::vector<uint8_t>> units;
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : picture.size();
            units.emplace_back(picture.begin() + static_cast<long>(starts[k]), picture.begin() + static_cast<long>(end));
        }
        return units;
    }

    KnownFramingCase m_c;
};

}  // namespace test
