// Converts streams made by ffmpeg and checks our AVI files with ffprobe.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

using test::TempFolder;

using test::Contains;
using test::Convert;
using test::ReadAll;
using test::WriteAll;

// One stream to encode and what its AVI must report. The rate is kept apart from the encoding
// because the two can differ: hevc_without_timing is encoded at 30 but carries no timing
// information, and 25/1 is expected.
struct Case {
    const char* name;
    oracle::Encoding encoding;
    const char* expectedRate;  // as ffprobe reports it for our AVI
};

// gtest finds this overload by argument lookup and prints the case's name when a test fails,
// instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ConversionTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConversionTest, FfprobeReadsEveryFrameWithSizeRateAndKeyframes) {
    const Case& c = GetParam();
    TempFolder folder;
    const std::string input = (folder.Path() / "in.es").string();
    const std::string recording = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    ASSERT_TRUE(oracle::Encode(c.encoding, input));

    // A recorder's header before the stream: skipped.
    std::vector<uint8_t> bytes = ReadAll(input);
    // Holds no zero byte, so it cannot form a start code by itself, and the conversion from a C
    // string does not cut it short.
    const std::string header = "KTR\x01 recorder header \xFF\xFE";
    bytes.insert(bytes.begin(), header.begin(), header.end());
    WriteAll(recording, bytes);
    ASSERT_TRUE(Convert(recording, output));

    // The input is a bare elementary stream, so ffprobe is told its format; the AVI needs no such
    // hint.
    const std::string rawFormat = std::string("-f ") + c.encoding.format;
    const std::string inputFrames = oracle::StreamFields(input, "nb_read_frames", rawFormat);
    // The std::string on the right makes this compare text; two const char pointers would compare
    // addresses.
    const std::string codec = c.encoding.format == std::string("h264") ? "h264" : "hevc";
    // The first case must read "h264,320,240,25/1,40". The 640x360 H.264 case also covers
    // cropping: 360 lines are 22.5 macroblock rows, so 368 are coded and 8 are cropped away.
    EXPECT_EQ(oracle::StreamFields(output, "codec_name,width,height,r_frame_rate,nb_read_frames"),
              codec + "," + std::to_string(c.encoding.width) + "," + std::to_string(c.encoding.height) + "," +
                  c.expectedRate + "," + inputFrames);
    // Checked separately, so that a short encode is not mistaken for frames lost in conversion.
    EXPECT_EQ(inputFrames, std::to_string(c.encoding.frames));
    EXPECT_EQ(oracle::DecodeErrors(output), "");
    const std::vector<std::string> flags = oracle::PacketFlags(output);
    EXPECT_EQ(flags.size(), static_cast<size_t>(c.encoding.frames));
    // Guards the comparison below against a stream with a single keyframe. The shortest cases have
    // 20 frames, which gives exactly two.
    EXPECT_GE(std::count(flags.begin(), flags.end(), "K_"), 2) << "a keyframe every ten frames";
    EXPECT_EQ(flags, oracle::PacketFlags(input, rawFormat));
    // The index's own flags, not ffprobe's reading of the pictures.
    std::vector<bool> keyframes;
    for (const std::string& flag : oracle::PacketFlags(input, rawFormat)) keyframes.push_back(flag == "K_");
    EXPECT_EQ(oracle::IndexKeyframes(output), keyframes);
}

// The extra options start with a space where they are further ffmpeg options and with a colon
// where they are x265 parameters, which are separated by colons. In the slice cases a picture
// spans several units, and the frame count fails if each unit becomes a frame of its own. The last
// argument names the tests; gtest wants those names unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, ConversionTest,
    ::testing::Values(
        Case{"h264_320x240_25", {"libx264", "h264", 320, 240, "25", 40, ""}, "25/1"},
        Case{"h264_640x360_ntsc", {"libx264", "h264", 640, 360, "30000/1001", 40, ""}, "30000/1001"},
        Case{"h264_176x144_high422", {"libx264", "h264", 176, 144, "25", 20, " -pix_fmt yuv422p -profile:v high422"}, "25/1"},
        Case{"hevc_320x240_25", {"libx265", "hevc", 320, 240, "25", 30, ""}, "25/1"},
        Case{"hevc_352x200_ntsc", {"libx265", "hevc", 352, 200, "30000/1001", 30, ""}, "30000/1001"},
        Case{"hevc_without_timing", {"libx265", "hevc", 320, 240, "30", 20, ":vui-timing-info=0"}, "25/1"},
        Case{"h264_four_slices", {"libx264", "h264", 320, 240, "25", 20, " -x264-params slices=4"}, "25/1"},
        Case{"hevc_two_slices", {"libx265", "hevc", 320, 240, "25", 20, ":slices=2"}, "25/1"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Conversion, DamageBetweenAndInsideUnitsIsSkipped) {
    TempFolder folder;
    const std::string input = (folder.Path() / "in.h264").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "25", 40, ""}, input));
    std::vector<uint8_t> bytes = ReadAll(input);

    // Garbage that looks like a unit with the forbidden bit set, then a run
    // of noise, spliced in just before the middle unit's start code.
    const std::string start = std::string("\x00\x00\x01", 3);
    auto middle = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(), start.begin(), start.end());
    // Without a start code in the second half, the insertion would only append at the end and test
    // nothing in the middle.
    ASSERT_NE(middle, bytes.end());
    // The byte after each of the two start codes, 0xFF and 0x80, has its top bit set. The last
    // byte is not zero, so the real start code that follows stays intact.
    const std::vector<uint8_t> garbage = {0x00, 0x00, 0x01, 0xFF, 0xEE, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x01, 0x80, 0x55};
    bytes.insert(middle, garbage.begin(), garbage.end());
    const std::string spliced = (folder.Path() / "spliced.ktr").string();
    WriteAll(spliced, bytes);
    const std::string output = (folder.Path() / "spliced.avi").string();
    ASSERT_TRUE(Convert(spliced, output));
    // The garbage lies between units, so not one of the 40 pictures may be lost.
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "40");
    EXPECT_EQ(oracle::DecodeErrors(output), "");

    // Bytes overwritten inside a picture: the file still converts and plays.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = 0xA5;
    // The buffer still holds the spliced garbage, so this file carries both kinds of damage.
    const std::string damaged = (folder.Path() / "damaged.ktr").string();
    WriteAll(damaged, bytes);
    const std::string damagedOutput = (folder.Path() / "damaged.avi").string();
    ASSERT_TRUE(Convert(damaged, damagedOutput));
    const std::string frames = oracle::StreamFields(damagedOutput, "nb_read_frames");
    // At most two of the 40 pictures may go. Decode errors are not checked here, because picture
    // data really was overwritten. An empty answer from ffprobe makes std::stoi throw, which gtest
    // reports as a failure.
    EXPECT_GE(std::stoi(frames), 38);
}

TEST(Conversion, UnrecognisedOrMissingSourcesAreRefused) {
    TempFolder folder;
    const std::string text = (folder.Path() / "notes.ktr").string();
    // A readable file without a single zero byte, so it has no start code anywhere; this separates
    // NotRecognised from Unreadable.
    WriteAll(text, std::vector<uint8_t>(100000, 'x'));
    EXPECT_EQ(ProbeRecording(text).status, ProbeStatus::NotRecognised);
    EXPECT_EQ(ProbeRecording((folder.Path() / "missing.ktr").string()).status, ProbeStatus::Unreadable);
    // a folder named like a recording
    EXPECT_EQ(ProbeRecording(folder.Path().string()).status, ProbeStatus::Unreadable);
}

}  // namespace
