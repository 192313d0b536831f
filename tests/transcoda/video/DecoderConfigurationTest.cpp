// The decoder configuration records (avcC, hvcC) against the ones ffmpeg
// writes when it copies the same stream into MP4: profiles whose avcC carries
// the chroma format and bit depths, 10-bit and 4:2:2 H.265, temporal layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/video/DecoderConfiguration.h"

namespace {

using test::ReadAll;
using test::TempFolder;

struct Profile {
    const char* name;
    const char* encoder;
    const char* format;  // h264 or hevc
    const char* pixels;
    const char* options;
};
void PrintTo(const Profile& p, std::ostream* out) { *out << p.name; }

const Profile kProfiles[] = {
    {"h264_baseline", "libx264", "h264", "yuv420p", " -profile:v baseline"},
    {"h264_high", "libx264", "h264", "yuv420p", " -profile:v high"},
    {"h264_high10", "libx264", "h264", "yuv420p10le", " -profile:v high10"},
    {"h264_high422", "libx264", "h264", "yuv422p", " -profile:v high422"},
    {"hevc_main", "libx265", "hevc", "yuv420p", ""},
    {"hevc_main10", "libx265", "hevc", "yuv420p10le", ""},
    {"hevc_main422_10", "libx265", "hevc", "yuv422p10le", ""},
    {"hevc_two_temporal_layers", "libx265", "hevc", "yuv420p", ":temporal-layers=1:bframes=3"},
};

// The payload of the first box of this type in an MP4 file.
std::vector<uint8_t> BoxPayload(const std::vector<uint8_t>& file, const std::string& type) {
    const std::string text(file.begin(), file.end());
    const size_t at = text.find(type);
    if (at == std::string::npos || at < 4) return {};
    const size_t size = size_t{file[at - 4]} << 24 | size_t{file[at - 3]} << 16 | size_t{file[at - 2]} << 8 | file[at - 1];
    if (size < 8 || at - 4 + size > file.size()) return {};
    return {file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at - 4 + size)};
}

// An hvcC with each array's completeness flag cleared: ffmpeg's MP4 writer
// leaves it 0 for its default sample entry, we set it (the parameter sets
// are in band too, but the first ones are all in the record).
std::vector<uint8_t> WithoutCompleteness(std::vector<uint8_t> hvcc) {
    size_t at = 23;
    for (size_t array = 0; hvcc.size() > 22 && array < hvcc[22] && at + 3 <= hvcc.size(); ++array) {
        hvcc[at] &= 0x7F;
        const size_t units = size_t{hvcc[at + 1]} << 8 | hvcc[at + 2];
        at += 3;
        for (size_t unit = 0; unit < units && at + 2 <= hvcc.size(); ++unit) at += 2 + (size_t{hvcc[at]} << 8 | hvcc[at + 1]);
    }
    return hvcc;
}

class DecoderConfiguration : public ::testing::TestWithParam<Profile> {};

TEST_P(DecoderConfiguration, IsTheRecordFfmpegWrites) {
    const Profile& p = GetParam();
    TempFolder folder;
    const std::string stream = (folder.Path() / "stream").string();
    const std::string mp4 = (folder.Path() / "copy.mp4").string();
    oracle::Run("ffmpeg -y -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 12 -pix_fmt " +
                std::string(p.pixels) + oracle::EncoderOptions(p.encoder) + p.options + " -f " + p.format + " '" + stream + "'");
    oracle::Run("ffmpeg -y -v error -i '" + stream + "' -c copy -f mp4 '" + mp4 + "'");
    const bool hevc = std::string(p.format) == "hevc";
    const std::vector<uint8_t> theirs = BoxPayload(ReadAll(mp4), hevc ? "hvcC" : "avcC");
    ASSERT_FALSE(theirs.empty()) << "ffmpeg wrote no record for " << p.name;

    const std::vector<uint8_t> bytes = ReadAll(stream);
    const std::vector<uint8_t> ours =
        DecoderConfigurationRecord(hevc ? Codec::H265 : Codec::H264, {Span{bytes.data(), bytes.size()}});
    if (hevc) {
        EXPECT_EQ(WithoutCompleteness(ours), WithoutCompleteness(theirs));
    } else {
        EXPECT_EQ(ours, theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DecoderConfiguration, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
