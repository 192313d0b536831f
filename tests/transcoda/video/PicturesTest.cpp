// Pictures as a decoder sees them, with ffmpeg as the oracle: recordings
// with recorder headers between the pictures, cut in the middle of a group
// of pictures, or changing their picture size.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/FieldPairs.h"
#include "tests/transcoda/support/StartCodes.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::ReadAll;
using test::TempFolder;
using test::WriteAll;

using test::UnitAt;
using test::UnitBytes;
using test::UnitsOf;

bool IsDelimiter(bool hevc, uint8_t header) { return hevc ? ((header >> 1) & 0x3F) == 35 : (header & 0x1F) == 9; }
bool IsSlice(bool hevc, uint8_t header) {
    return hevc ? ((header >> 1) & 0x3F) <= 21 : ((header & 0x1F) >= 1 && (header & 0x1F) <= 5);
}

std::vector<bool> KeyframesOf(const std::string& path, const std::string& format) {
    std::vector<bool> keyframes;
    for (const std::string& flag : oracle::PacketFlags(path, format)) keyframes.push_back(flag == "K_");
    return keyframes;
}

struct Stream {
    const char* name;
    oracle::Encoding encoding;  // with access unit delimiters, which mark where pictures begin
};
void PrintTo(const Stream& s, std::ostream* out) { *out << s.name; }

const Stream kH264{"h264", {"libx264", "h264", 176, 144, "25", 300, " -x264-params aud=1"}};
const Stream kH265{"hevc", {"libx265", "hevc", 176, 144, "25", 300, ":aud=1"}};

struct Framing {
    Stream stream;
    size_t headerBytes;
};
void PrintTo(const Framing& f, std::ostream* out) { *out << f.stream.name << "_" << f.headerBytes; }

class RecorderHeaders : public ::testing::TestWithParam<Framing> {};

// A recorder writes a header of its own before every picture: a magic, its
// frame counter, fields of its own. The counter passes 256, so the header
// holds 00 00 01 followed by every possible byte, which a splitter takes for
// units of every type; and the header's bytes end the unit before it.
TEST_P(RecorderHeaders, StartCodesInsideThemChangeNothing) {
    const Stream& s = GetParam().stream;
    const size_t headerBytes = GetParam().headerBytes;
    const bool hevc = std::string(s.name) == "hevc";
    TempFolder folder;
    const std::string clean = (folder.Path() / "clean.es").string();
    ASSERT_TRUE(oracle::Encode(s.encoding, clean));
    const std::vector<uint8_t> bytes = ReadAll(clean);

    std::vector<uint8_t> recorded;
    size_t copied = 0;
    uint32_t counter = 0xF0;
    for (const UnitAt& unit : UnitsOf(bytes)) {
        if (!IsDelimiter(hevc, bytes[unit.payload])) continue;
        recorded.insert(recorded.end(), bytes.begin() + static_cast<long>(copied), bytes.begin() + static_cast<long>(unit.position));
        copied = unit.position;
        std::vector<uint8_t> header = {'K', 'T', 'R', 'H', uint8_t(counter >> 24), uint8_t(counter >> 16),
                                       uint8_t(counter >> 8), uint8_t(counter)};
        for (size_t i = header.size(); i < headerBytes; ++i) header.push_back(static_cast<uint8_t>(0x21 + (i * 37 + counter) % 200));
        recorded.insert(recorded.end(), header.begin(), header.end());
        ++counter;
    }
    recorded.insert(recorded.end(), bytes.begin() + static_cast<long>(copied), bytes.end());
    ASSERT_GT(counter, 0x1FFu) << "the counter passed through 00 00 01 xx for every xx";
    const std::string recording = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    WriteAll(recording, recorded);
    ASSERT_TRUE(test::Convert(recording, output));

    const std::string format = std::string("-f ") + s.encoding.format;
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "300");
    EXPECT_EQ(oracle::VideoIndex(output).size(), 300u) << "one chunk a picture";
    EXPECT_EQ(oracle::DecodeErrors(output), "");
    EXPECT_EQ(oracle::FrameChecksums(output), oracle::FrameChecksums(clean, format));
    EXPECT_EQ(oracle::IndexKeyframes(output), KeyframesOf(clean, format));
    // The units, byte for byte the clean stream's.
    const std::string copy = (folder.Path() / "copy.es").string();
    oracle::Run("ffmpeg -y -v error -i '" + output + "' -c:v copy " + format + " '" + copy + "'");
    EXPECT_TRUE(UnitBytes(ReadAll(copy)) == UnitBytes(bytes)) << "the units differ from the clean stream's";
}

// A still scene repeats its pictures' bytes before every delimiter but the
// first: no recorder's header is taken from them, and no unit is cut.
TEST(Pictures, AStillSceneKeepsEveryByte) {
    TempFolder folder;
    const std::string clean = (folder.Path() / "still.es").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 100, " -vf drawbox=c=gray:t=fill -g 250 -x264-params aud=1"},
                               clean));
    const std::string output = (folder.Path() / "still.avi").string();
    ASSERT_TRUE(test::Convert(clean, output));
    const std::string copy = (folder.Path() / "copy.es").string();
    oracle::Run("ffmpeg -y -v error -i '" + output + "' -c:v copy -f h264 '" + copy + "'");
    EXPECT_TRUE(UnitBytes(ReadAll(copy)) == UnitBytes(ReadAll(clean)));
    EXPECT_EQ(oracle::VideoIndex(output).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Streams, RecorderHeaders,
                         ::testing::Values(Framing{kH264, 12}, Framing{kH265, 12}, Framing{kH264, 24},
                                           Framing{kH264, 64}, Framing{kH265, 40}),
                         [](const ::testing::TestParamInfo<Framing>& info) {
                             return std::string(info.param.stream.name) + "_" + std::to_string(info.param.headerBytes);
                         });

// Recorders split files by time: a recording may begin in the middle of a
// group of pictures, with the parameter sets written at its start.
TEST(Pictures, ARecordingCutInTheMiddleOfAGroupStartsAtItsFirstKeyframe) {
    for (const Stream& s : {kH264, kH265}) {
        const bool hevc = std::string(s.name) == "hevc";
        TempFolder folder;
        const std::string clean = (folder.Path() / "clean.es").string();
        oracle::Encoding encoding = s.encoding;
        encoding.frames = 60;
        encoding.extra = hevc ? ":aud=1:keyint=25:open-gop=0" : " -g 25 -x264-params aud=1";
        ASSERT_TRUE(oracle::Encode(encoding, clean));
        const std::vector<uint8_t> bytes = ReadAll(clean);
        const std::vector<UnitAt> units = UnitsOf(bytes);

        // The parameter sets (everything before the first slice), then the
        // pictures from the tenth on: 15 pictures before the next keyframe.
        size_t firstSlice = 0, tenthPicture = 0, delimiters = 0;
        for (const UnitAt& unit : units) {
            if (firstSlice == 0 && IsSlice(hevc, bytes[unit.payload])) firstSlice = unit.position;
            if (IsDelimiter(hevc, bytes[unit.payload]) && ++delimiters == 11) tenthPicture = unit.position;
        }
        ASSERT_GT(tenthPicture, firstSlice);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(firstSlice));
        cut.insert(cut.end(), bytes.begin() + static_cast<long>(tenthPicture), bytes.end());
        const std::string recording = (folder.Path() / "cut.ktr").string();
        const std::string output = (folder.Path() / "cut.avi").string();
        WriteAll(recording, cut);
        ASSERT_TRUE(test::Convert(recording, output)) << s.name;

        const std::string format = std::string("-f ") + s.encoding.format;
        const std::vector<bool> keyframes = oracle::IndexKeyframes(output);
        ASSERT_FALSE(keyframes.empty()) << s.name;
        EXPECT_TRUE(keyframes.front()) << s.name << ": the first chunk is a keyframe";
        EXPECT_EQ(oracle::DecodeErrors(output), "") << s.name;
        // The pictures from the keyframe at 25 on, as the whole stream decodes them.
        const std::vector<std::string> all = oracle::FrameChecksums(clean, format);
        ASSERT_EQ(all.size(), 60u);
        EXPECT_EQ(oracle::FrameChecksums(output), std::vector<std::string>(all.begin() + 25, all.end())) << s.name;
    }
}

// A camera switched between resolutions: the header gives the larger size,
// and every picture decodes.
TEST(Pictures, APictureSizeChangeGivesTheLargestSizeInTheHeader) {
    TempFolder folder;
    const std::string small = (folder.Path() / "small.es").string();
    const std::string large = (folder.Path() / "large.es").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "25", 20, ""}, small));
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 640, 360, "25", 20, ""}, large));
    std::vector<uint8_t> bytes = ReadAll(small);
    const std::vector<uint8_t> second = ReadAll(large);
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + static_cast<long>(ReadAll(small).size()));  // and back
    const std::string recording = (folder.Path() / "switch.ktr").string();
    const std::string output = (folder.Path() / "switch.avi").string();
    WriteAll(recording, bytes);
    ASSERT_TRUE(test::Convert(recording, output));
    // ffprobe reports the size of the first decoded picture, so the header's
    // own fields are read here: avih's and the BITMAPINFOHEADER's.
    const std::vector<uint8_t> avi = ReadAll(output);
    auto u32At = [&](const std::string& fourcc, size_t offset) {
        const auto at = std::search(avi.begin(), avi.end(), fourcc.begin(), fourcc.end()) - avi.begin() + 8 +
                        static_cast<long>(offset);
        return uint32_t(avi[at]) | uint32_t(avi[at + 1]) << 8 | uint32_t(avi[at + 2]) << 16 | uint32_t(avi[at + 3]) << 24;
    };
    EXPECT_EQ(u32At("avih", 32), 640u);
    EXPECT_EQ(u32At("avih", 36), 360u);
    EXPECT_EQ(u32At("strf", 4), 640u);
    EXPECT_EQ(u32At("strf", 8), 360u);
    // Every picture decodes at its own size.
    const std::string sizes = oracle::Run("ffprobe -v error -select_streams v:0 -show_entries frame=width,height -of csv=p=0 '" +
                                          output + "' | grep -oE '^[0-9]+,[0-9]+' | uniq -c | tr -s ' '");
    EXPECT_EQ(sizes, " 20 320,240\n 20 640,360\n 20 320,240");
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "60");
    EXPECT_EQ(oracle::DecodeErrors(output), "");
}

// Interlaced recordings coded as field pairs: one chunk per pair, the
// duration of the recording, the same decoded frames.
TEST(Pictures, FieldPairsBecomeOneChunkEach) {
    TempFolder folder;
    const std::string top = (folder.Path() / "top.h264").string();
    const std::string bottom = (folder.Path() / "bottom.h264").string();
    const char* settings = " -profile:v main -x264-params cabac=0:bframes=0:ref=1:weightp=0:scenecut=0:keyint=30:slices=1";
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 60, settings}, top));
    oracle::Run("ffmpeg -y -v error -f lavfi -i 'mandelbrot=size=176x144:rate=25' -frames:v 60 -pix_fmt yuv420p" + oracle::kX264 + " -g 10" +
                std::string(settings) + " -f h264 '" + bottom + "'");
    const std::string fixture = (folder.Path() / "fields.ktr").string();
    WriteAll(fixture, fields::InterleaveAsFieldPairs(ReadAll(top), ReadAll(bottom)));

    // The fixture first: 60 interlaced frames of 176 x 288 that decode cleanly.
    const std::string raw = "-f h264";
    ASSERT_EQ(oracle::DecodeErrors(fixture), "");
    ASSERT_EQ(oracle::StreamFields(fixture, "width,height,nb_read_frames", raw), "176,288,60");
    ASSERT_EQ(oracle::Run("ffprobe -v error -f h264 -show_entries frame=interlaced_frame -of csv=p=0 '" + fixture +
                          "' | grep -c '^1'"),
              "60");

    const std::string output = (folder.Path() / "fields.avi").string();
    ASSERT_TRUE(test::Convert(fixture, output));
    EXPECT_EQ(oracle::StreamFields(output, "width,height,r_frame_rate,nb_read_frames,duration"), "176,288,25/1,2.400000,60");
    EXPECT_EQ(oracle::DecodeErrors(output), "");
    EXPECT_EQ(oracle::FrameChecksums(output), oracle::FrameChecksums(fixture, raw));
    std::vector<bool> keyframes(60, false);
    keyframes[0] = keyframes[30] = true;
    EXPECT_EQ(oracle::IndexKeyframes(output), keyframes);
}

}  // namespace
