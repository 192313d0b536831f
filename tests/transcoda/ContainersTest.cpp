// Recordings in program and transport streams, with their sound: made by
// ffmpeg in each container (or, for G.711 in a program stream, which ffmpeg's
// muxers do not write, by a small test-side writer from streams ffmpeg
// encoded), converted, and read back by ffprobe / ffmpeg. Keyframe flags
// come from the AVI's own idx1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/transcoda/ConversionSupport.h"
#include "tests/transcoda/FfmpegOracle.h"
#include "tests/transcoda/ProgramStreamWriter.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::ReadAll;
using test::TempFolder;
using test::WriteAll;

constexpr int kSeconds = 4;
const std::string kVideoSource = "-f lavfi -i testsrc2=size=320x240:rate=25 ";

enum class Maker { Ffmpeg, G711ProgramStream };

struct Case {
    const char* name;
    Maker maker;
    const char* video;        // ffmpeg encoder: libx264 / libx265
    const char* audio;        // ffmpeg encoder, or alaw / mulaw for the test-side writer
    int sampleRate;
    int channels;
    const char* format;       // ffmpeg muxer
    bool stride192 = false;   // turn 188-byte packets into 192-byte ones
    size_t junk = 0;          // a recorder's header of this many bytes in front
    int soundStartMs = 0;     // test-side writer: sound start relative to the first picture
    const char* filter = "";  // ffmpeg video filter (dropped pictures)
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string VideoCodecName(const Case& c) { return std::string(c.video) == "libx265" ? "hevc" : "h264"; }
std::string AudioCodecName(const Case& c) {
    const std::string a = c.audio;
    if (a == "libmp3lame") return "mp3";
    if (a == "pcm_dvd") return "pcm_s16le";
    if (a == "alaw") return "pcm_alaw";
    if (a == "mulaw") return "pcm_mulaw";
    return a;
}
bool CodedSound(const Case& c) {
    const std::string a = c.audio;
    return a == "aac" || a == "mp2" || a == "libmp3lame";
}

std::string VideoOptions(const Case& c) {
    return std::string(" -pix_fmt yuv420p -c:v ") + c.video +
           (std::string(c.video) == "libx265" ? " -x265-params log-level=none:keyint=25:open-gop=0" : " -g 25");
}

// A recorder's header: bytes that look like nothing in particular, with a
// lone sync byte and a lone pack start among them.
std::vector<uint8_t> Junk(size_t size) {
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

std::vector<uint8_t> To192(const std::vector<uint8_t>& ts) {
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
std::string MakeRecording(const Case& c, const TempFolder& folder, std::string& raw) {
    const std::string bare = (folder.Path() / "bare").string();
    std::vector<uint8_t> recording;
    if (c.maker == Maker::Ffmpeg) {
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=frequency=440:sample_rate=" +
                    std::to_string(c.sampleRate) + " -t " + std::to_string(kSeconds) +
                    (std::string(c.filter).empty() ? "" : std::string(" -vf \"") + c.filter + "\" -fps_mode vfr") +
                    VideoOptions(c) + " -c:a " + c.audio + " -ac " + std::to_string(c.channels) + " -f " + c.format +
                    " '" + bare + "'");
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
                                       static_cast<int64_t>(c.soundStartMs) * 90, 320};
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
std::string Probe(const std::string& path, const std::string& stream, const std::string& fields,
                  const std::string& format = "") {
    const std::vector<std::string> lines = oracle::Lines(oracle::Run(
        "ffprobe -v quiet " + format + " -select_streams " + stream + " -show_entries stream=" + fields +
        " -of csv=p=0 '" + path + "'"));
    return lines.empty() ? "" : lines.back();
}

double Duration(const std::string& path, const std::string& stream, const std::string& format = "") {
    return std::atof(Probe(path, stream, "duration", format).c_str());
}

// The sound's packets as ffmpeg reads them (ADTS headers removed), one checksum each.
std::vector<std::string> SoundPackets(const std::string& path, bool aac) {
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

std::string DecodedSound(const std::string& path, const std::string& input = "") {
    const std::string file = (std::filesystem::path(path).parent_path() / "decoded.s16").string();
    oracle::Run("ffmpeg -y -v error " + input + " -i '" + path + "' -map 0:a:0 -f s16le '" + file + "'");
    const std::vector<uint8_t> bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
}

// The pictures as ffmpeg decodes them, one checksum each (none for a picture left out).
std::vector<std::string> PictureChecksums(const std::string& path) {
    std::vector<std::string> sums;
    for (const std::string& line : oracle::Lines(oracle::Run("ffmpeg -v error -threads 1 -i '" + path +
                                                             "' -map 0:v:0 -fps_mode passthrough -f framemd5 - | grep -v '^#'")))
        sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

// The decoder's keyframe flag of each picture. (The recordings have no
// leading pictures, so this order is also the order of decoding.)
std::vector<bool> DecodedKeyframes(const std::string& path) {
    std::vector<bool> keyframes;
    for (const std::string& line : oracle::Lines(oracle::Run("ffprobe -v quiet -select_streams v:0 -show_entries "
                                                             "frame=key_frame -of compact=nk=1:p=0 '" + path + "'")))
        if (!line.empty()) keyframes.push_back(line[0] == '1');
    return keyframes;
}

// How long a recording's pictures last: from the first picture's time to
// the last one's, plus the last picture's own interval (25 fps); at least as
// long as its pictures (ffmpeg's program streams leave some unstamped).
double PictureSeconds(const std::string& path) {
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

// Seconds of sound, from its decoded samples.
double SoundSeconds(const std::string& decoded, int rate, int channels) {
    return static_cast<double>(decoded.size()) / (2.0 * channels * rate);
}

class Containers : public ::testing::TestWithParam<Case> {};

TEST_P(Containers, ConvertWithPictureAndSound) {
    const Case& c = GetParam();
    TempFolder folder;
    std::string raw;
    const std::string recording = MakeRecording(c, folder, raw);
    // The fixture first: ffprobe must read its video, and both streams.
    ASSERT_EQ(Probe(recording, "v:0", "codec_name"), VideoCodecName(c)) << "fixture";
    ASSERT_FALSE(Probe(recording, "a:0", "codec_type").empty()) << "fixture";

    const std::string avi = (folder.Path() / "out.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    EXPECT_EQ(Probe(avi, "v:0", "codec_name,width,height,r_frame_rate"), VideoCodecName(c) + ",320,240,25/1");
    EXPECT_EQ(Probe(avi, "a:0", "codec_name,sample_rate,channels"),
              AudioCodecName(c) + "," + std::to_string(c.sampleRate) + "," + std::to_string(c.channels));
    EXPECT_EQ(oracle::DecodeErrors(avi), "");

    // Every picture decodes as the recording's does; keyframes where it has them.
    const std::vector<std::string> pictures = PictureChecksums(recording);
    ASSERT_GE(pictures.size(), 25u * kSeconds - 12);
    EXPECT_EQ(PictureChecksums(avi), pictures);
    // Empty chunks stand for pictures the recorder left out; the others carry the keyframe flags.
    const std::vector<oracle::IndexEntry> index = oracle::VideoIndex(avi);
    const double seconds = PictureSeconds(recording);
    EXPECT_EQ(index.size(), static_cast<size_t>(std::lround(seconds * 25)));
    std::vector<bool> keyframes;
    for (const oracle::IndexEntry& entry : index) {
        if (entry.size > 0) keyframes.push_back(entry.keyframe);
    }
    EXPECT_EQ(keyframes, DecodedKeyframes(recording));

    // As long as the recording, the sound as long as the pictures.
    const double frame = 1.0 / 25;
    EXPECT_NEAR(Duration(avi, "v:0"), seconds, frame);
    EXPECT_NEAR(SoundSeconds(DecodedSound(avi), c.sampleRate, c.channels), Duration(avi, "v:0"), frame);

    if (CodedSound(c)) {
        // The same packets, from where the AVI's sound starts (within the first second).
        const bool aac = std::string(c.audio) == "aac";
        const std::vector<std::string> in = SoundPackets(recording, aac), out = SoundPackets(avi, aac);
        ASSERT_FALSE(out.empty());
        const auto start = std::search(in.begin(), in.end(), out.begin(), out.end());
        ASSERT_NE(start, in.end()) << "the AVI's packets are not a run of the recording's";
        EXPECT_LT(start - in.begin(), 50);
    } else if (c.maker == Maker::G711ProgramStream) {
        // The raw G.711 is the oracle: from where the sound starts, sample for sample.
        const std::string sound = DecodedSound(raw, std::string("-f ") + c.audio + " -ar 8000 -ac 1");
        const std::string decoded = DecodedSound(avi);
        const long offset = c.soundStartMs * 8L;  // samples: negative, dropped; positive, silence first
        std::string expected = offset < 0 ? sound.substr(static_cast<size_t>(-offset) * 2)
                                          : std::string(static_cast<size_t>(offset) * 2, '\0') + sound;
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected) << "decoded sound differs";
    } else {
        // Linear PCM: the same samples, from where the AVI's sound starts.
        const std::string in = DecodedSound(recording), out = DecodedSound(avi);
        ASSERT_GT(out.size(), 4096u);
        const size_t at = in.find(out.substr(0, 4096));
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(in.compare(at, out.size(), out), 0);
        EXPECT_LT(at, 48000u * 2 * c.channels);
    }
}

const Case kCases[] = {
    {"ps_h264_mp2", Maker::Ffmpeg, "libx264", "mp2", 48000, 2, "vob"},
    {"mpeg1ps_h264_mp3", Maker::Ffmpeg, "libx264", "libmp3lame", 44100, 1, "mpeg"},
    {"ps_h265_lpcm", Maker::Ffmpeg, "libx265", "pcm_dvd", 48000, 2, "vob"},
    {"ps_h264_mp2_header", Maker::Ffmpeg, "libx264", "mp2", 48000, 1, "vob", false, 3000},
    {"ts_h264_aac", Maker::Ffmpeg, "libx264", "aac", 48000, 2, "mpegts"},
    {"ts_h265_mp3", Maker::Ffmpeg, "libx265", "libmp3lame", 48000, 1, "mpegts"},
    {"ts192_h264_mp2_header", Maker::Ffmpeg, "libx264", "mp2", 48000, 2, "mpegts", true, 5000},
    {"ts_h264_aac_dropped_pictures", Maker::Ffmpeg, "libx264", "aac", 48000, 1, "mpegts", false, 0, 0,
     "select='not(between(n\\,30\\,39)+between(n\\,70\\,71))'"},
    {"ps_h264_alaw_early_sound", Maker::G711ProgramStream, "libx264", "alaw", 8000, 1, "", false, 0, -200},
    {"ps_h265_mulaw_late_sound_header", Maker::G711ProgramStream, "libx265", "mulaw", 8000, 1, "", false, 777, 120},
};
INSTANTIATE_TEST_SUITE_P(Recordings, Containers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
