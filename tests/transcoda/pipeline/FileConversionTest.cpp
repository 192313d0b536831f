// The one door to a conversion into a file: an older output is replaced only
// by a complete one, and nothing is left beside it when a conversion cannot
// start, fails or is stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/pipeline/FileConversion.h"

namespace {

using test::ReadAll;
using test::TempFolder;
using test::WriteAll;
namespace fs = std::filesystem;

// Gives each test a folder of its own holding one fresh recording of 50 pictures. If the encode
// fails in SetUp, gtest skips the test body.
struct DoorTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "25", 50, ""}, recording));
    }
    // Counts every entry, so a leftover temporary file shows up whatever its name. The empty
    // braces become the end iterator.
    size_t FilesIn() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder.Path()), {})); }

    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths ask the folder for its location.
    TempFolder folder;
    const std::string recording = (folder.Path() / "in.ktr").string();
    const std::string output = (folder.Path() / "in.avi").string();
};

TEST_F(DoorTest, ACompleteConversionReplacesAnOlderOutputAndAStaleTemporaryFile) {
    WriteAll(output, {'o', 'l', 'd'});
    // Sits at the very name the conversion writes to, as after a crash, and must not block Open.
    WriteAll(output + FileConversion::kTemporarySuffix, {'c', 'r', 'a', 's', 'h'});
    FileConversion conversion;
    ASSERT_EQ(conversion.Open(recording, output), FileConversion::Opened::Ready);
    const ConversionOutcome outcome = conversion.Run({});
    ASSERT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.pictures, 50u);
    // The reported size must match the file under its final name.
    EXPECT_EQ(ReadAll(output).size(), outcome.bytes);
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "50");
    EXPECT_EQ(FilesIn(), 2u);  // the recording and its AVI
}

TEST_F(DoorTest, AStoppedOrFailedConversionLeavesTheOlderOutputAndNothingElse) {
    WriteAll(output, {'o', 'l', 'd'});
    std::atomic<bool> stop{true};
    ConversionOptions options;
    options.stop = &stop;
    FileConversion stopped;
    ASSERT_EQ(stopped.Open(recording, output), FileConversion::Opened::Ready);
    EXPECT_EQ(stopped.Run(options).failure, Failure::Stopped);

    // A conversion that fails on its way (out of memory, say) after its first block.
    FileConversion failing;
    ASSERT_EQ(failing.Open(recording, output), FileConversion::Opened::Ready);
    EXPECT_THROW(failing.Run({}, [](uint64_t read) { if (read > 0) throw std::bad_alloc(); }), std::bad_alloc);

    EXPECT_EQ(ReadAll(output), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesIn(), 2u);  // the recording and the older output
}

TEST_F(DoorTest, TheRecordingIsReadOnceFromTheProbesOpening) {
    // Opened by the probe and read on from there: a recording removed (or
    // replaced) after it was opened is still the one converted, whole.
    FileConversion conversion;
    ASSERT_EQ(conversion.Open(recording, output), FileConversion::Opened::Ready);
    const uint64_t size = fs::file_size(recording);
    fs::remove(recording);
    WriteAll(recording, {'x'});
    uint64_t lastRead = 0;
    EXPECT_TRUE(conversion.Run({}, [&](uint64_t read) { lastRead = read; }).Complete());
    EXPECT_EQ(lastRead, size);
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "50");
}

TEST_F(DoorTest, WhatCannotStartSaysWhyAndLeavesNothing) {
    const std::string text = (folder.Path() / "notes.ktr").string();
    WriteAll(text, std::vector<uint8_t>(100000, 'x'));
    FileConversion conversion;
    EXPECT_EQ(conversion.Open((folder.Path() / "missing.ktr").string(), output), FileConversion::Opened::SourceUnreadable);
    EXPECT_EQ(conversion.Open(text, output), FileConversion::Opened::SourceNotRecognised);
    // Even a refused source leaves a description of what was found.
    EXPECT_FALSE(conversion.Probe().found.empty());
    // The recording is good here, so the missing folder is the only reason to refuse.
    EXPECT_EQ(conversion.Open(recording, (folder.Path() / "no" / "such" / "x.avi").string()),
              FileConversion::Opened::OutputNotWritable);
    {
        // The inner scope ends this object before the files are counted: its temporary file exists
        // after Open and must go with the destructor.
        FileConversion abandoned;  // opened and never run
        ASSERT_EQ(abandoned.Open(recording, output), FileConversion::Opened::Ready);
        EXPECT_TRUE(fs::exists(output + FileConversion::kTemporarySuffix));
    }
    EXPECT_EQ(FilesIn(), 2u);  // the two recordings
}

}  // namespace
