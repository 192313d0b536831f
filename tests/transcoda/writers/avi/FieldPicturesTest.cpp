// H.265 coded as fields (each field a picture of its own, as interlaced
// cameras record): the AVI carries the parameter sets after its stream
// format, so GStreamer shows the field pairs as frames, and ffmpeg reads
// every picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"

namespace {

TEST(FieldPictures, GStreamerAndFfmpegDecodeEveryFramePairOfAnH265FieldStream) {
    test::TempFolder folder;
    const std::string source = (folder.Path() / "fields.hevc").string(), avi = (folder.Path() / "fields.avi").string();
    const std::string frames = (folder.Path() / "frames.yuv").string();
    oracle::Run("ffmpeg -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -vf interlace -frames:v 20 -pix_fmt yuv420p" +
                oracle::kX265 + ":interlace=tff:keyint=10 -f hevc '" + source + "'");
    const ProbeResult probe = ProbeRecording(source);
    ASSERT_TRUE(probe.Recognised());
    EXPECT_TRUE(probe.format.video.fieldPictures);
    ASSERT_TRUE(test::Convert(source, avi));

    // 20 frames of 64x48 after scaling, I420: 64 * 48 * 3 / 2 bytes each.
    oracle::Run("gst-launch-1.0 -q filesrc location='" + avi + "' ! decodebin ! videoconvert ! videoscale ! "
                "video/x-raw,format=I420,width=64,height=48 ! filesink location='" + frames + "'");
    const uintmax_t size = std::filesystem::exists(frames) ? std::filesystem::file_size(frames) : 0;
    EXPECT_EQ(size, 20u * 64 * 48 * 3 / 2) << "GStreamer decodes every frame";
    EXPECT_EQ(oracle::DecodeErrors(avi), "");
    EXPECT_EQ(oracle::FrameChecksums(avi), oracle::FrameChecksums(source, "-f hevc"));
}

}  // namespace
