// MP4 fragments: where they are cut, and when each picture is shown, as
// ffmpeg reads them back.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transcoda/support/WriterRuns.h"
#include "tests/unit/TestSupport.h"

namespace {

class Mp4Fragments : public ::testing::TestWithParam<test::StreamWithBPictures> {};

TEST_P(Mp4Fragments, CutAtTheFirstKeyframeAfterASecondAndShowEveryPictureInItsPlace) {
    test::TempFolder folder;
    const std::string source = (folder.Path() / "stream").string(), output = (folder.Path() / "out.mp4").string();
    ASSERT_TRUE(oracle::Encode(GetParam().encoding, source));
    ASSERT_TRUE(test::ConvertAs(source, output, "mp4"));

    const std::vector<test::ReadPacket> packets = test::VideoPackets(output);
    ASSERT_EQ(packets.size(), 100u);
    // Keyframes every 12 pictures: a fragment holds a second (25 pictures) or
    // more, so the third, sixth ... keyframe opens one.
    EXPECT_EQ(test::RunStarts(packets), (std::vector<size_t>{0, 36, 72}));
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].keyframe, i % 12 == 0) << "picture " << i;

    // The presentation offsets put every picture where its codec shows it:
    // the edit list starts with the first shown, none is shown twice, and the
    // pictures decode in the order the bare stream shows them.
    std::vector<double> shown;
    for (const test::ReadPacket& p : packets) shown.push_back(p.pts);
    std::sort(shown.begin(), shown.end());
    EXPECT_NEAR(shown.front(), 0.0, 1e-6);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - shown[i - 1], 0.04, 1e-6) << "picture " << i;
    EXPECT_EQ(oracle::FrameChecksums(output), oracle::FrameChecksums(source, std::string("-f ") + GetParam().encoding.format));
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4Fragments, ::testing::ValuesIn(test::StreamsWithBPictures()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
