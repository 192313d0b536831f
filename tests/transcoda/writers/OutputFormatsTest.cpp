// The table of output formats: each row's name finds it, and its writer
// writes a file ffprobe reads as that container, with the recorder's G.711
// sound kept as the row says (as recorded, or as FLAC in MP4) and decoding
// to the same samples in every format.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/transcoda/support/ContainerFixtures.h"
#include "tests/transcoda/support/WriterRuns.h"

namespace {

struct Expected {
    const char* name;
    const char* container;  // as ffprobe names it
    const char* sound;      // the G.711 recording's sound, as ffprobe names its codec
};

TEST(OutputFormats, EveryRowFindsItsFormatWritesItAndKeepsTheRecordersSound) {
    const Expected expected[] = {
        {"avi", "avi", "pcm_alaw"},
        {"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "flac"},
        {"mkv", "matroska,webm", "pcm_alaw"},
    };
    ASSERT_EQ(OutputFormats().size(), std::size(expected));
    EXPECT_EQ(&DefaultOutputFormat(), FindOutputFormat("avi"));
    EXPECT_EQ(FindOutputFormat("AVI"), nullptr);
    EXPECT_EQ(FindOutputFormat("ts"), nullptr);

    test::TempFolder folder;
    containers::Case g711{"g711", containers::Maker::G711ProgramStream, "libx264", "alaw", 8000, 1, ""};
    std::string raw;
    const std::string source = containers::MakeRecording(g711, folder, raw);
    std::set<std::string> extensions, decoded;
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.name);
        const OutputFormat* format = FindOutputFormat(row.name);
        ASSERT_NE(format, nullptr);
        extensions.insert(format->extension);
        const std::string output = (folder.Path() / (std::string("out.") + format->extension)).string();
        ASSERT_TRUE(test::ConvertAs(source, output, row.name));
        EXPECT_EQ(oracle::Run("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 '" + output + "'"),
                  row.container);
        EXPECT_EQ(oracle::Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" +
                              output + "'"),
                  row.sound);
        EXPECT_EQ(oracle::DecodeErrors(output), "");
        decoded.insert(oracle::Run("ffmpeg -v error -i '" + output + "' -map 0:a:0 -f s16le - | md5sum"));
    }
    EXPECT_EQ(extensions.size(), std::size(expected)) << "each format its own extension";
    EXPECT_EQ(decoded.size(), 1u) << "the same samples in every format";
}

}  // namespace
