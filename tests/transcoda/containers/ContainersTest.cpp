// Recordings in program and transport streams, with their sound: made by
// ffmpeg in each container (or, for G.711 in a program stream, which ffmpeg's
// muxers do not write, by a small test-side writer from streams ffmpeg
// encoded), converted, and read back by ffprobe / ffmpeg. Keyframe flags
// come from the AVI's own idx1.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ContainerFixtures.h"

namespace {

using namespace containers;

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
    EXPECT_LE(LargestLead(avi, c), 1.0) << "the streams are not interleaved";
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
        // The raw G.711 is the oracle: from where the sound starts, sample for
        // sample, with silence where the recorder left sound out.
        if (c.soundGapToMs > 0) {
            std::vector<uint8_t> bytes = ReadAll(raw);
            const uint8_t silence = std::string(c.audio) == "alaw" ? 0xD5 : 0xFF;
            std::fill(bytes.begin() + c.soundGapFromMs * 8, bytes.begin() + c.soundGapToMs * 8, silence);
            WriteAll(raw, bytes);
        }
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
    // Sound declared as private data (stream type 0x06, no descriptor: told by its content), AC-3 by
    // its registration descriptor, and AC-3 in a program stream's private stream 1, as DVDs carry it.
    {"m2ts_h264_mp3_private_data", Maker::Ffmpeg, "libx264", "libmp3lame", 48000, 2, "mpegts -mpegts_m2ts_mode 1"},
    {"m2ts_h264_aac_private_data", Maker::Ffmpeg, "libx264", "aac", 48000, 2, "mpegts -mpegts_m2ts_mode 1"},
    {"m2ts_h265_mp2_private_data", Maker::Ffmpeg, "libx265", "mp2", 48000, 1, "mpegts -mpegts_m2ts_mode 1"},
    {"m2ts_h264_ac3", Maker::Ffmpeg, "libx264", "ac3", 48000, 2, "mpegts -mpegts_m2ts_mode 1"},
    {"ps_h264_ac3_dvd", Maker::Ffmpeg, "libx264", "ac3", 48000, 2, "vob"},
    // A second writer: GStreamer's muxers.
    {"gst_ts_h264_aac", Maker::Gstreamer, "libx264", "aac", 48000, 2, "mpegtsmux"},
    {"gst_ts192_h265_mp2", Maker::Gstreamer, "libx265", "mp2", 48000, 2, "mpegtsmux m2ts-mode=true"},
    {"gst_ps_h264_mp2", Maker::Gstreamer, "libx264", "mp2", 48000, 1, "mpegpsmux"},
    {"ps_h264_alaw_early_sound", Maker::G711ProgramStream, "libx264", "alaw", 8000, 1, "", false, 0, -200},
    {"ps_h265_mulaw_late_sound_header", Maker::G711ProgramStream, "libx265", "mulaw", 8000, 1, "", false, 777, 120},
    {"ps_h264_alaw_sound_left_out", Maker::G711ProgramStream, "libx264", "alaw", 8000, 1, "", false, 0, 0, "", 90000,
     SIZE_MAX, 0, 1000, 2200},
};
INSTANTIATE_TEST_SUITE_P(Recordings, Containers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
