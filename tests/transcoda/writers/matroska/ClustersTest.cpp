// Matroska clusters: where they are cut, and each block's time, as ffmpeg
// reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/transcoda/support/WriterRuns.h"
#include "tests/unit/TestSupport.h"

namespace {

class MatroskaClusters : public ::testing::TestWithParam<test::StreamWithBPictures> {};

TEST_P(MatroskaClusters, CutAtTheFirstKeyframeAfterASecondWithEachPictureAtItsPresentationTime) {
    test::TempFolder folder;
    const std::string source = (folder.Path() / "stream").string(), output = (folder.Path() / "out.mkv").string();
    ASSERT_TRUE(oracle::Encode(GetParam().encoding, source));
    ASSERT_TRUE(test::ConvertAs(source, output, "mkv"));

    const std::vector<test::ReadPacket> packets = test::VideoPackets(output);
    ASSERT_EQ(packets.size(), 100u);
    // Keyframes every 0.48 s: a cluster lasts a second or more, so the
    // keyframe at 1.44 s opens the second.
    EXPECT_EQ(test::RunStarts(packets), (std::vector<size_t>{0, 36, 72}));
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].keyframe, i % 12 == 0) << "picture " << i;

    // Blocks are timed at their presentation, in whole milliseconds: the
    // first shown at 0, one every 40 ms, none twice.
    std::vector<double> shown;
    for (const test::ReadPacket& p : packets) shown.push_back(p.pts);
    std::sort(shown.begin(), shown.end());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], 0.04 * static_cast<double>(i), 1e-6) << "picture " << i;
    EXPECT_EQ(oracle::FrameChecksums(output), oracle::FrameChecksums(source, std::string("-f ") + GetParam().encoding.format));
}

INSTANTIATE_TEST_SUITE_P(Streams, MatroskaClusters, ::testing::ValuesIn(test::StreamsWithBPictures()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
