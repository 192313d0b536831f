// Recordings in program and transport streams for the tests: made by ffmpeg
// in each container, or for G.711 in a program stream (which ffmpeg's
// muxers do not write) by the test-side writer from streams ffmpeg encoded;
// and what ffprobe / ffmpeg read back from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/ProgramStreamWriter.h"
#include "tests/unit/TestSupport.h"

namespace containers {

using test::ReadAll;
using test::TempFolder;
using test::WriteAll;



constexpr int kSeconds = 4;
inline const std::string kVideoSource = "-f lavfi -i testsrc2=size=320x240:rate=25 ";

// Who writes the container: ffmpeg's muxers, GStreamer's (mpegtsmux,
// mpegpsmux, from streams ffmpeg encoded), or the test-side writer of G.711.
enum class Maker { Ffmpeg, Gstreamer, G711ProgramStream };

struct Case {
    const char* name;
    Maker maker;
    const char* video;        // ffmpeg encoder: libx264 / libx265
    const char* audio;        // ffmpeg encoder, or alaw / mulaw for the test-side writer
    int sampleRate;
    int channels;
    const char* format;       // ffmpeg's or GStreamer's muxer (and its options)
    bool stride192 = false;   // turn 188-byte packets into 192-byte ones
    size_t junk = 0;          // a recorder's header of this many bytes in front
    int soundStartMs = 0;     // test-side writer: sound start relative to the first picture
    const char* filter = "";  // ffmpeg video filter (dropped pictures)
    // Test-side writer: the first picture's time, and a jump of every time from a picture on.
    uint64_t firstTicks = 90000;
    size_t jumpAtPicture = SIZE_MAX;
    int64_t jumpTicks = 0;
    int soundGapFromMs = 0, soundGapToMs = 0;  // sound the recorder left out
};
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::string VideoCodecName(const Case& c) { return std::string(c.video) == "libx265" ? "hevc" : "h264"; }
inline std::string AudioCodecName(const Case& c) {
    const std::string a = c.audio;
    if (a == "libmp3lame") return "mp3";
    if (a == "pcm_dvd") return "pcm_s16le";
    if (a == "alaw") return "pcm_alaw";
    if (a == "mulaw") return "pcm_mulaw";
    return a;
}
inline bool CodedSound(const Case& c) {
    const std::string a = c.audio;
    return a == "aac" || a == "mp2" || a == "libmp3lame" || a == "ac3";
}

inline std::string VideoOptions(const Case& c) {
    return " -pix_fmt yuv420p" + oracle::EncoderOptions(c.video) +
           (std::string(c.video) == "libx265" ? ":keyint=25:open-gop=0" : " -g 25");
}

// A recorder's header: bytes that look like nothing in particular, with a
// lone sync byte and a lone pack start among them.
inline std::vector<uint8_t> Junk(size_t size) {
    std::vector<uint8_t> junk(size);
    uint32_t state = 12345;
    for (uint8_t& b : junk) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    if (size > 64) {
        junk[10] = 0x47;
        const uint8_t pack[] = {0, 0, 1, 0xBA};
        std::copy(pack, pack + 4, junk.begin() + 30);
    }
    return junk;
}

inline std::vector<uint8_t> To192(const std::vector<uint8_t>& ts) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint32_t stamp = static_cast<uint32_t>(at * 7);
        const uint8_t prefix[] = {static_cast<uint8_t>(stamp >> 24 & 0x3F), static_cast<uint8_t>(stamp >> 16),
                                  static_cast<uint8_t>(stamp >> 8), static_cast<uint8_t>(stamp)};
        out.insert(out.end(), prefix, prefix + 4);
        out.insert(out.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at) + 188);
    }
    return out;
}

// Makes the recording; for G.711 also the raw sound it holds (`raw`).
inline std::string MakeRecording(const Case& c, const TempFolder& folder, std::string& raw) {
    const std::string bare = (folder.Path() / "bare").string();
    std::vector<uint8_t> recording;
    if (c.maker == Maker::Ffmpeg) {
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=frequency=440:sample_rate=" +
                    std::to_string(c.sampleRate) + " -t " + std::to_string(kSeconds) +
                    (std::string(c.filter).empty() ? "" : std::string(" -vf \"") + c.filter + "\" -fps_mode vfr") +
                    VideoOptions(c) + " -c:a " + c.audio + " -ac " + std::to_string(c.channels) + " -f " + c.format +
                    " '" + bare + "'");
        recording = ReadAll(bare);
    } else if (c.maker == Maker::Gstreamer) {
        const bool hevc = std::string(c.video) == "libx265";
        const bool aac = std::string(c.audio) == "aac";
        const std::string video = (folder.Path() / "video.es").string(), sound = (folder.Path() / "sound.es").string();
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-t " + std::to_string(kSeconds) + VideoOptions(c) +
                    " -f " + (hevc ? "hevc" : "h264") + " '" + video + "'");
        oracle::Run("ffmpeg -y -v error -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate) +
                    " -t " + std::to_string(kSeconds) + " -c:a " + c.audio + " -ac " + std::to_string(c.channels) +
                    " -f " + (aac ? "adts" : std::string(c.audio) == "mp2" ? "mp2" : "mp3") + " '" + sound + "'");
        oracle::Run("gst-launch-1.0 -q " + std::string(c.format) + " name=mux ! filesink location='" + bare +
                    "' filesrc location='" + video + "' ! " + (hevc ? "h265parse" : "h264parse") +
                    " ! mux. filesrc location='" + sound + "' ! " + (aac ? "aacparse" : "mpegaudioparse") + " ! mux.");
        recording = ReadAll(bare);
    } else {
        // Pictures without B frames and with delimiters, and the sound as raw G.711.
        const bool hevc = std::string(c.video) == "libx265";
        const std::string es = (folder.Path() / "video.es").string();
        raw = (folder.Path() / "sound.raw").string();
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-t " + std::to_string(kSeconds) + VideoOptions(c) +
                    (hevc ? ":bframes=0:aud=1" : " -bf 0 -x264-params aud=1") + " -f " + (hevc ? "hevc" : "h264") +
                    " '" + es + "'");
        // As long as the pictures, counted from where the sound starts.
        const double soundSeconds = kSeconds - c.soundStartMs / 1000.0;
        oracle::Run("ffmpeg -y -v error -f lavfi -i sine=frequency=300:sample_rate=8000 -t " +
                    std::to_string(soundSeconds) + " -f " + c.audio + " '" + raw + "'");
        fixture::ProgramStreamInput in{ReadAll(es), static_cast<uint8_t>(hevc ? 0x24 : 0x1B), hevc, 3600, ReadAll(raw),
                                       static_cast<uint8_t>(std::string(c.audio) == "alaw" ? 0x90 : 0x91),
                                       static_cast<int64_t>(c.soundStartMs) * 90, 320, c.firstTicks, c.jumpAtPicture,
                                       c.jumpTicks, static_cast<size_t>(c.soundGapFromMs) * 8,
                                       static_cast<size_t>(c.soundGapToMs) * 8};
        recording = fixture::WriteProgramStream(in);
    }
    if (c.stride192) recording = To192(recording);
    if (c.junk > 0) {
        std::vector<uint8_t> withHeader = Junk(c.junk);
        withHeader.insert(withHeader.end(), recording.begin(), recording.end());
        recording.swap(withHeader);
    }
    const std::string path = (folder.Path() / "recording.ktr").string();
    WriteAll(path, recording);
    return path;
}

// ffprobe's view of one stream: "codec,width,height,rate" or "codec,rate,channels".
// (It lists a transport stream's streams twice, under the program too: the last line counts.)
inline std::string Probe(const std::string& path, const std::string& stream, const std::string& fields) {
    const std::vector<std::string> lines = oracle::Lines(oracle::Run("ffprobe -v quiet -select_streams " + stream +
                                                                     " -show_entries stream=" + fields +
                                                                     " -of csv=p=0 '" + path + "'"));
    return lines.empty() ? "" : lines.back();
}

inline double Duration(const std::string& path, const std::string& stream) {
    return std::atof(Probe(path, stream, "duration").c_str());
}

// The sound's packets as ffmpeg reads them (ADTS headers removed), one checksum each.
inline std::vector<std::string> SoundPackets(const std::string& path, bool aac) {
    std::vector<std::string> sums;
    for (const std::string& line : oracle::Lines(oracle::Run(
             "ffmpeg -v error -i '" + path + "' -map 0:a:0 -c copy " + (aac ? "-bsf:a aac_adtstoasc " : "") +
             "-f framemd5 - 2>/dev/null | grep -v '^#'"))) {
        // stream, dts, pts, duration, size, checksum[, side data]
        size_t field = 0, at = 0;
        while (field < 5 && (at = line.find(',', at)) != std::string::npos) ++field, ++at;
        const size_t end = line.find(',', at);
        std::string sum = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        sum.erase(0, sum.find_first_not_of(' '));
        sums.push_back(sum);
    }
    return sums;
}

inline std::string DecodedSound(const std::string& path, const std::string& input = "") {
    const std::string file = (std::filesystem::path(path).parent_path() / "decoded.s16").string();
    oracle::Run("ffmpeg -y -v error " + input + " -i '" + path + "' -map 0:a:0 -f s16le '" + file + "'");
    const std::vector<uint8_t> bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
}

// The pictures as ffmpeg decodes them, one checksum each (none for a picture left out).
inline std::vector<std::string> PictureChecksums(const std::string& path) {
    std::vector<std::string> sums;
    for (const std::string& line : oracle::Lines(oracle::Run("ffmpeg -v error -threads 1 -i '" + path +
                                                             "' -map 0:v:0 -fps_mode passthrough -f framemd5 - | grep -v '^#'")))
        sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

// The decoder's keyframe flag of each picture. (The recordings have no
// leading pictures, so this order is also the order of decoding.)
inline std::vector<bool> DecodedKeyframes(const std::string& path) {
    std::vector<bool> keyframes;
    for (const std::string& line : oracle::Lines(oracle::Run("ffprobe -v quiet -select_streams v:0 -show_entries "
                                                             "frame=key_frame -of compact=nk=1:p=0 '" + path + "'")))
        if (!line.empty()) keyframes.push_back(line[0] == '1');
    return keyframes;
}

// How long a recording's pictures last: from the first picture's time to
// the last one's, plus the last picture's own interval (25 fps); at least as
// long as its pictures (ffmpeg's program streams leave some unstamped).
inline double PictureSeconds(const std::string& path) {
    double first = 1e300, last = -1e300;
    const std::vector<std::string> lines = oracle::Lines(oracle::Run(
        "ffprobe -v quiet -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + path + "'"));
    size_t pictures = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        ++pictures;
        if (line[0] == 'N') continue;
        first = std::min(first, std::atof(line.c_str()));
        last = std::max(last, std::atof(line.c_str()));
    }
    return std::max(last - first + 1.0 / 25, static_cast<double>(pictures) / 25);
}

// How far one stream runs ahead of the other in the file, in seconds: the
// chunks in the order of the idx1 index, each at the time it ends.
inline double LargestLead(const std::string& avi, const Case& c) {
    const std::string codec = AudioCodecName(c);
    const double bytesPerSample = codec == "pcm_s16le" ? 2.0 * c.channels : 1.0;
    const double samplesPerFrame = codec == "aac"   ? 1024
                                   : codec == "ac3" ? 1536
                                   : codec == "mp3" && c.sampleRate < 32000 ? 576
                                                                          : 1152;
    const bool coded = CodedSound(c);
    double video = 0, sound = 0, lead = 0;
    for (const oracle::IndexEntry& entry : oracle::LegacyIndex(avi)) {
        if (entry.chunk == "00dc") video += 1.0 / 25;
        if (entry.chunk == "01wb") sound += (coded ? samplesPerFrame : entry.size / bytesPerSample) / c.sampleRate;
        lead = std::max(lead, std::fabs(video - sound));
    }
    return lead;
}

// Seconds of sound, from its decoded samples.
inline double SoundSeconds(const std::string& decoded, int rate, int channels) {
    return static_cast<double>(decoded.size()) / (2.0 * channels * rate);
}

}  // namespace containers
