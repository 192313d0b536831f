// PES packets cut at every awkward point of a picture: the timestamps go to
// the picture that begins in each packet, so every picture keeps its time
// and the AVI holds no empty chunk, however the muxer cut the bytes.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/CutPacketWriter.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"

namespace {

struct Cut {
    const char* name;
    bool hevc;
    bool transport;
    // Where the packet ends in the next picture: 2 is inside the delimiter's
    // four-byte start code, 5 one byte into its NAL header (H.265's has two),
    // -1 after the delimiter, -2 after the parameter sets (before the slice).
    int cut;
};

const Cut kCuts[] = {
    {"h264_ps_inside_start_code", false, false, 2},     {"h264_ts_inside_start_code", false, true, 2},
    {"h264_ps_after_delimiter", false, false, -1},      {"h264_ts_after_delimiter", false, true, -1},
    {"h264_ps_before_slice", false, false, -2},         {"h264_ts_before_slice", false, true, -2},
    {"hevc_ps_inside_nal_header", true, false, 5},      {"hevc_ts_inside_start_code", true, true, 2},
    {"hevc_ps_before_slice", true, false, -2},          {"hevc_ts_after_delimiter", true, true, -1},
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

// Bytes from a picture's delimiter to its first slice (-2) or to the unit after the delimiter (-1).
size_t CutOf(const std::vector<uint8_t>& video, const Cut& c) {
    if (c.cut > 0) return static_cast<size_t>(c.cut);
    const std::vector<test::UnitAt> units = test::UnitsOf(video);
    for (size_t i = 1; i + 1 < units.size(); ++i) {
        const uint8_t h = video[units[i].payload];
        const int type = c.hevc ? (h >> 1) & 0x3F : h & 0x1F;
        const bool delimiter = c.hevc ? type == 35 : type == 9;
        if (!delimiter) continue;
        if (c.cut == -1) return units[i + 1].position - units[i].position;
        for (size_t j = i + 1; j < units.size(); ++j) {
            const uint8_t k = video[units[j].payload];
            const int t = c.hevc ? (k >> 1) & 0x3F : k & 0x1F;
            if (c.hevc ? t <= 31 : (t >= 1 && t <= 5)) return units[j].position - units[i].position;
        }
    }
    return 2;
}

class PacketCuts : public ::testing::TestWithParam<Cut> {};

TEST_P(PacketCuts, GiveEveryPictureItsTime) {
    const Cut& c = GetParam();
    test::TempFolder folder;
    const std::string bare = (folder.Path() / "bare").string();
    const char* params = c.hevc ? ":keyint=25:aud=1:repeat-headers=1 -bf 0"
                                : " -g 25 -bf 0 -x264-params aud=1:repeat-headers=1";
    ASSERT_TRUE(oracle::Encode({c.hevc ? "libx265" : "libx264", c.hevc ? "hevc" : "h264", 320, 240, "25", 60, params}, bare));
    const std::vector<uint8_t> video = test::ReadAll(bare);
    const std::vector<fixture::CutPes> packets = fixture::CutVideo(video, c.hevc, CutOf(video, c), 3600);
    const uint8_t type = c.hevc ? 0x24 : 0x1B;
    const std::string recording = (folder.Path() / "cut.ktr").string();
    test::WriteAll(recording, c.transport ? fixture::CutTransportStream(packets, type) : fixture::CutProgramStream(packets, type));
    ASSERT_EQ(oracle::Lines(oracle::StreamFields(recording, "nb_read_frames")).front(), "60") << "fixture";

    const std::string avi = (folder.Path() / "cut.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    const std::vector<oracle::IndexEntry> chunks = oracle::VideoIndex(avi);
    EXPECT_EQ(chunks.size(), 60u);
    size_t empty = 0;
    std::string where;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].size != 0) continue;
        ++empty;
        where += " " + std::to_string(i);
    }
    EXPECT_EQ(empty, 0u) << "empty chunks, pictures moved in time, at" << where;
    EXPECT_EQ(oracle::FrameChecksums(avi), oracle::FrameChecksums(bare, c.hevc ? "-f hevc" : "-f h264"));
}

INSTANTIATE_TEST_SUITE_P(Muxers, PacketCuts, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

}  // namespace
