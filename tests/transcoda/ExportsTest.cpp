// The nine entry points of our library, loaded as the tool loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "converter/EntryPoints.h"
#include "tests/transcoda/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/Conversion.h"

namespace {

using test::TempFolder;

// Drives the shared library purely through pointers fetched with dlopen and dlsym, so a missing
// export shows up as a null pointer and not as a link error. One Library object is opened on first
// use by Lib(), shared by the tests and never closed. A conversion test creates a handle, starts
// RV_KTRtoAVI, which returns 0 once the job is accepted, and polls the percentage with WaitForEnd
// until it reaches 100 or turns negative. Input is encoded by ffmpeg, and results are judged by
// ffprobe and by which files remain on disk.
struct Library {
    Library() : module(dlopen(TRANSCODA_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
// Expanded once per entry of the list that also declares the fields below, so a new entry point
// gets its field and its lookup together. When dlopen failed, dlsym is not called and each pointer
// becomes null.
#define LOOK_UP(name, params) name = reinterpret_cast<name##_Fn>(module ? dlsym(module, #name) : nullptr);
        CONVERTER_ENTRY_POINTS(LOOK_UP)
#undef LOOK_UP
    }
    void* module;
#define FIELD(name, params) name##_Fn name;
    CONVERTER_ENTRY_POINTS(FIELD)
#undef FIELD
};

Library& Lib() {
    static Library library;
    return library;
}

// Polls every 50 ms for at most 600 rounds, about 30 seconds. A negative value ends the wait just
// as 100 does. On a timeout the last value, 0 to 99, is returned, which matches neither the 100
// nor the -1 that the tests expect.
int32_t WaitForEnd(int32_t handle) {
    int32_t percent = 0;
    for (int i = 0; i < 600; ++i) {
        percent = Lib().RV_AVIGetSwitchPercent(handle);
        if (percent >= 100 || percent < 0) return percent;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return percent;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TranscodaExports, AllNineAreExported) {
    ASSERT_NE(Lib().module, nullptr) << dlerror();
#define EXPECT_EXPORTED(name, params) EXPECT_NE(Lib().name, nullptr) << #name;
    CONVERTER_ENTRY_POINTS(EXPECT_EXPORTED)
#undef EXPECT_EXPORTED
    EXPECT_EQ(Lib().RV_AVICreatorInit(), 0);
}

TEST(TranscodaExports, HandlesStayDistinctOverThousandsOfCreates) {
    int32_t previous = -1;
    for (int i = 0; i < 5000; ++i) {
        const int32_t handle = Lib().RV_AVICreatorCreate();
        // Starting from -1 requires the first handle to be at least 0, and strict growth rules out
        // a reused number without remembering all 5000.
        ASSERT_GT(handle, previous);
        previous = handle;
    }
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(previous), 0);
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(-7), -1);
}

TEST(TranscodaExports, ConvertsInTheBackgroundAndReportsOneHundredWhenInPlace) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "25", 30, ""}, source));
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the conversion starts. The 30 frames read back later show that it was replaced.
    std::ofstream(output) << "OLD";

    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), 100);
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "30");
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), 100);

    // The same handle converts again once the first conversion has finished.
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), (output + "2.avi").c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), 100);
}

TEST(TranscodaExports, RefusesBadRequestsBeforeStartingAndKeepsOlderOutput) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 5, ""}, source));
    const std::string text = (folder.Path() / "text.ktr").string();
    std::ofstream(text) << "not a recording";
    const std::string output = (folder.Path() / "out.avi").string();
    std::ofstream(output) << "OLD";

    const int32_t handle = Lib().RV_AVICreatorCreate();
    EXPECT_EQ(Lib().RV_KTRtoAVI(987654321, source.c_str(), output.c_str()), kUnknownHandle);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, (folder.Path() / "missing.ktr").c_str(), output.c_str()), kSourceUnreadable);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, text.c_str(), output.c_str()), kSourceNotRecognised);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), (folder.Path() / "no" / "out.avi").c_str()), kOutputNotWritable);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, nullptr, output.c_str()), kSourceUnreadable);
    // The refusals above arrive as return codes, so the progress of this handle must still be 0
    // and not the -1 of a failed conversion.
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), 0) << "nothing started";
    EXPECT_EQ(ReadText(output), "OLD");
    EXPECT_FALSE(test::fs::exists(output + ".converting"));

    EXPECT_EQ(Lib().RV_AVIStartRecord(handle, output.c_str()), kNotSupported);
    EXPECT_EQ(Lib().RV_AVIPutData(handle, nullptr, 0), kNotSupported);
    EXPECT_EQ(Lib().RV_AVIStopRecord(handle), kNotSupported);
}

TEST(TranscodaExports, AConversionThatFailsLateReportsMinusOneAndCleansUp) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 10, ""}, source));
    // The output's name is taken by a folder with content: the finished file cannot be put in place.
    const std::string output = (folder.Path() / "taken.avi").string();
    test::fs::create_directory(output);
    std::ofstream(output + "/keep") << "x";
    const int32_t handle = Lib().RV_AVICreatorCreate();
    // Starting succeeds here; the failure shows only later, through the percentage.
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), -1);
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), -1) << "and from then on";
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_TRUE(test::fs::exists(output + "/keep"));
}

TEST(TranscodaExports, DeleteStopsAConversionAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 640, 360, "25", 120, ""}, source));
    const std::string output = (folder.Path() / "out.avi").string();
    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(Lib().RV_AVICreatorDelete(handle), 0);
    // Checked without any wait, so RV_AVICreatorDelete must be done with the temporary file by the
    // time it returns.
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), -1);
    EXPECT_EQ(Lib().RV_AVICreatorDelete(handle), kUnknownHandle);
    EXPECT_EQ(Lib().RV_AVICreatorCleanup(), 0);
}

}  // namespace
