// The AVI writer past its RIFF limit: the file goes on as OpenDML (AVIX
// RIFFs, ix00 indexes, an indx super index, dmlh), and every reader still
// finds every picture and keyframe.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::Contains;
using test::Convert;
using test::ReadAll;
using test::TempFolder;

TEST(AviWriter, PastTheRiffLimitTheFileBecomesOpenDml) {
    TempFolder folder;
    const std::string input = (folder.Path() / "in.h264").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 640, 360, "25", 60, ""}, input));
    const std::string small = (folder.Path() / "plain.avi").string();
    const std::string large = (folder.Path() / "odml.avi").string();
    ASSERT_TRUE(Convert(input, small));
    ASSERT_TRUE(Convert(input, large, 64 * 1024));  // a tiny RIFF limit stands in for 1 GiB

    const std::vector<uint8_t> plain = ReadAll(small), odml = ReadAll(large);
    EXPECT_TRUE(Contains(plain, "idx1"));
    EXPECT_FALSE(Contains(plain, "AVIX") || Contains(plain, "indx") || Contains(plain, "odml") || Contains(plain, "ix00"));
    EXPECT_TRUE(Contains(odml, "AVIX") && Contains(odml, "indx") && Contains(odml, "odml") && Contains(odml, "ix00"));
    for (const std::string& path : {small, large}) {
        EXPECT_EQ(oracle::StreamFields(path, "nb_read_frames"), "60") << path;
        EXPECT_EQ(oracle::DecodeErrors(path), "") << path;
        EXPECT_EQ(oracle::PacketFlags(path), oracle::PacketFlags(input, "-f h264")) << path;
    }
}

}  // namespace
