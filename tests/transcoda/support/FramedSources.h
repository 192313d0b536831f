// The clean streams and sounds that framed recordings are made of, encoded
// once for every test of a binary: 12 s of H.264 or H.265 at 25 fps split
// into pictures (access units, at their delimiters), and 12 s of sound in a
// recorder's blocks (raw G.711 or PCM in 40 ms blocks, or coded frames).
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/RecorderFrameWriter.h"
#include "tests/transcoda/support/StartCodes.h"
#include "tests/unit/TestSupport.h"

namespace test {

constexpr int kPictures = 300;  // 12 s at 25 fps

// The clean streams and sounds, made once for every case.
class Sources {
public:
    static Sources& Get() {
        static Sources sources;
        return sources;
    }
    const std::string& Folder() const { return m_folder; }
    // The clean stream and its pictures (access units, split at delimiters).
    const std::vector<std::vector<uint8_t>>& Pictures(const std::string& codec) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_pictures.find(codec);
        if (found != m_pictures.end()) return found->second;
        const bool hevc = codec == "hevc";
        const oracle::Encoding encoding = hevc ? oracle::Encoding{"libx265", "hevc", 176, 144, "25", kPictures, ":aud=1"}
                                               : oracle::Encoding{"libx264", "h264", 176, 144, "25", kPictures, " -x264-params aud=1"};
        const std::string path = Clean(codec);
        oracle::Encode(encoding, path);
        const std::vector<std::vector<uint8_t>> pictures = PicturesOf(ReadAll(path), hevc);
        return m_pictures[codec] = pictures;
    }
    std::string Clean(const std::string& codec) const { return m_folder + "/clean." + codec; }

    // 12 s of sound in the recorder's blocks, each with its time; `raw` is
    // an ffmpeg input format for raw samples (alaw, mulaw, s16le), else the
    // coded frames of an ADTS or MP2 file.
    std::vector<RecorderPayload> Sound(const std::string& kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_sound.find(kind);
        if (found != m_sound.end()) return found->second;
        const std::string path = SoundFile(kind);
        const std::string tone = "-f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t)+0.1*sin(2*PI*97*t):s=";
        std::vector<RecorderPayload> blocks;
        if (kind == "alaw" || kind == "mulaw" || kind == "s16le") {
            oracle::Run("ffmpeg -y -v error " + tone + "8000' -t 12 -ac 1 -f " + kind + " '" + path + "'");
            const std::vector<uint8_t> bytes = ReadAll(path);
            const size_t block = kind == "s16le" ? 640 : 320;  // 40 ms
            for (size_t at = 0; at + block <= bytes.size(); at += block)
                blocks.push_back({false, {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + block)},
                                  static_cast<double>(at / block) * 0.04});
        } else {
            const std::string codec = kind == "adts" ? "aac -ar 16000" : "mp2 -ar 32000";
            oracle::Run("ffmpeg -y -v error " + tone + "48000' -t 12 -ac 1 -c:a " + codec + " -f " + kind + " '" + path + "'");
            const std::vector<uint8_t> bytes = ReadAll(path);
            // The frames where ffprobe finds them.
            for (const std::string& line : oracle::Lines(oracle::Run(
                     "ffprobe -v error -show_entries packet=pts_time,pos,size -of csv=p=0 '" + path + "'"))) {
                double time = 0;
                unsigned long size = 0, position = 0;
                if (std::sscanf(line.c_str(), "%lf,%lu,%lu", &time, &size, &position) != 3) continue;
                blocks.push_back({false, {bytes.begin() + static_cast<long>(position),
                                          bytes.begin() + static_cast<long>(position + size)}, time});
            }
        }
        return m_sound[kind] = blocks;
    }
    std::string SoundFile(const std::string& kind) const { return m_folder + "/sound." + kind; }

private:
    Sources() : m_folder(m_temp.Path().string()) {}
    TempFolder m_temp;
    std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::vector<std::vector<uint8_t>>> m_pictures;
    std::map<std::string, std::vector<RecorderPayload>> m_sound;
};

// The clean pictures and sound as a recorder writes them: by time, each
// block of sound before its picture. `sound` as Sources::Sound takes it, or "" for none.
inline std::vector<RecorderPayload> Interleaved(const std::string& codec, const std::string& sound) {
    const std::vector<std::vector<uint8_t>>& pictures = Sources::Get().Pictures(codec);
    const std::vector<RecorderPayload> blocks = sound.empty() ? std::vector<RecorderPayload>() : Sources::Get().Sound(sound);
    std::vector<RecorderPayload> frames;
    size_t next = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const double time = static_cast<double>(i) / 25;
        while (next < blocks.size() && blocks[next].seconds <= time) frames.push_back(blocks[next++]);
        frames.push_back({true, pictures[i], time, IsKey(codec, pictures[i])});
    }
    while (next < blocks.size()) frames.push_back(blocks[next++]);
    return frames;
}

}  // namespace test
