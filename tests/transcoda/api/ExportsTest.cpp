// The nine entry points of our library, loaded as the tool loads it.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <type_traits>

#include "converter/EntryPoints.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/LibraryUnderTest.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/api/Exports.h"
#include "transcoda/pipeline/Pipeline.h"

// The library's own declarations and the tool's list of what it loads agree,
// name for name and type for type.
#define SAME_AS_THE_TOOL_LOADS(name, params) \
    static_assert(std::is_same<decltype(&name), name##_Fn>::value, #name " differs from what the tool loads");
// Expands to one static_assert per entry in the list. An entry point whose signature differs from
// its _Fn type stops the build here. At run time nothing would catch it, because dlsym returns an
// untyped address that is cast to the _Fn type.
CONVERTER_ENTRY_POINTS(SAME_AS_THE_TOOL_LOADS)
#undef SAME_AS_THE_TOOL_LOADS

namespace {

using test::TempFolder;

using Library = test::LibraryUnderTest;

// Loaded on the first call and then shared by the tests of this process, so handles made by one
// test are still known to the library in the next. Each test therefore creates its own.
Library& Lib() {
    static Library library(TRANSCODA_LIBRARY);
    return library;
}

int32_t WaitForEnd(int32_t handle) { return Lib().WaitForEnd(handle); }

// A file that cannot be opened reads as an empty string, so comparing the result with the older
// content also fails when that file has vanished.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TranscodaExports, AllNineAreExported) {
    ASSERT_NE(Lib().module, nullptr) << dlerror();
// Turns each name in the list into a null check on the loaded member of the same name. EXPECT
// rather than ASSERT lets one run report several missing names.
#define EXPECT_EXPORTED(name, params) EXPECT_NE(Lib().name, nullptr) << #name;
    CONVERTER_ENTRY_POINTS(EXPECT_EXPORTED)
#undef EXPECT_EXPORTED
    EXPECT_EQ(Lib().RV_AVICreatorInit(), 0);
}

TEST(TranscodaExports, HandlesStayDistinctOverThousandsOfCreates) {
    int32_t previous = -1;
    for (int i = 0; i < 5000; ++i) {
        const int32_t handle = Lib().RV_AVICreatorCreate();
        // Starting from -1, this demands a first handle of at least 0 and strictly rising ones
        // after it, which rules out duplicates without storing all 5000.
        ASSERT_GT(handle, previous);
        previous = handle;
    }
    // A handle that has not converted anything reads 0, while one the library does not know reads
    // -1.
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(previous), 0);
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(-7), -1);
}

TEST(TranscodaExports, ConvertsInTheBackgroundAndReportsOneHundredWhenInPlace) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "25", 30, ""}, source));
    // The older output makes the conversion replace an existing file. The unnamed stream closes at
    // the end of the statement, so the text is written before the library looks at the path.
    std::ofstream(output) << "OLD";

    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    // RV_KTRtoAVI returning 0 only means the work has started; the output may be read only after
    // this wait.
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
    // Each of these calls breaks one thing and keeps the rest valid, so the code returned belongs
    // to that one fault.
    EXPECT_EQ(Lib().RV_KTRtoAVI(987654321, source.c_str(), output.c_str()), kUnknownHandle);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, (folder.Path() / "missing.ktr").c_str(), output.c_str()), kSourceUnreadable);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, text.c_str(), output.c_str()), kSourceNotRecognised);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), (folder.Path() / "no" / "out.avi").c_str()), kOutputNotWritable);
    EXPECT_EQ(Lib().RV_KTRtoAVI(handle, nullptr, output.c_str()), kSourceUnreadable);
    // A refused request leaves the handle as new, at 0; -1 would mean a conversion had started and
    // failed.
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
    // Source and parent folder are both usable, so the call below still returns 0. The failure
    // comes only when the worker moves its finished file onto a name held by a folder.
    test::fs::create_directory(output);
    std::ofstream(output + "/keep") << "x";
    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), -1);
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), -1) << "and from then on";
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    // Clearing the way by deleting the folder would also lose what the user keeps in it.
    EXPECT_TRUE(test::fs::exists(output + "/keep"));
}

TEST(TranscodaExports, DeleteStopsAConversionAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 640, 360, "25", 120, ""}, source));
    const std::string output = (folder.Path() / "out.avi").string();
    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    // The next line checks the temporary file without waiting, so delete may return only once the
    // worker has stopped and its file is gone. The checks hold even if the worker had already
    // finished.
    EXPECT_EQ(Lib().RV_AVICreatorDelete(handle), 0);
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_EQ(Lib().RV_AVIGetSwitchPercent(handle), -1);
    EXPECT_EQ(Lib().RV_AVICreatorDelete(handle), kUnknownHandle);
    EXPECT_EQ(Lib().RV_AVICreatorCleanup(), 0);
}

// A recording of a few megabytes: long enough to still be converting when
// the test acts, large enough not to fit a small disk.
bool EncodeLargeRecording(const std::string& path) {
    // 150 frames at 25 per second last 6 s, which at 8 Mbit/s comes to about 6 MB. The options
    // start with a space because Encode appends them directly to its own.
    return oracle::Encode({"libx264", "h264", 640, 360, "25", 150, " -b:v 8M -maxrate 8M -bufsize 1M"}, path);
}

TEST(TranscodaExports, ProcessEndingMidConversionLeavesNeitherTemporaryNorOutput) {
    TempFolder folder;
    const std::string source = (folder.Path() / "big.ktr").string();
    ASSERT_TRUE(EncodeLargeRecording(source));
    // The fault-injection build never finishes a recording of this name: the
    // helper's process ends with its conversion running, however fast the machine.
    const std::string running = (folder.Path() / "stays-running.ktr").string();
    test::fs::copy_file(source, running);
    const std::string output = (folder.Path() / "out.avi").string();
    // Leak checking is off because the helper exits on purpose with the library loaded and a
    // worker active. The two macros are string literals joined to the quotes around them.
    const std::string said = oracle::Run("ASAN_OPTIONS=detect_leaks=0 '" EXIT_DURING_CONVERSION
                                         "' '" TRANSCODA_FAULT_INJECTION_LIBRARY "' '" + running + "' '" + output + "'");
    // The helper prints the word and then the percent, such as "running 40". "not-running" would
    // give "not-run" here, and a helper that stopped early gives an empty string.
    EXPECT_EQ(said.substr(0, 7), "running") << said;
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_FALSE(test::fs::exists(output));
}

TEST(TranscodaExports, AStaleTemporaryFileIsReplaced) {
    TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 12, ""}, source));
    const std::string output = (folder.Path() / "rec.avi").string();
    // At 1 MiB this is larger than the 12 frames even uncompressed (176 x 144 x 1.5 x 12 = 456,192
    // bytes), so writing over it without truncating would leave a tail of x behind the AVI.
    std::ofstream(output + ".converting") << std::string(1 << 20, 'x');  // left by a power cut
    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), 100);
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "12");
    EXPECT_EQ(oracle::DecodeErrors(output), "");
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
}

// A disk of 2 MB, mounted for the test (needs root, as the test command runs).
class SmallDisk {
public:
    SmallDisk() : m_path(m_folder.Path() / "disk") {
        test::fs::create_directory(m_path);
        // Without the rights to mount, this stays false and the folder is an ordinary one with no
        // size limit, so callers must check Mounted() first.
        m_mounted = mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallDisk() {
        // The destructor body runs before the members are destroyed, so the disk is detached
        // before m_folder goes. Unmounting fails while a file on it is still open.
        if (m_mounted) umount(m_path.c_str());
    }
    bool Mounted() const { return m_mounted; }
    const test::fs::path& Path() const { return m_path; }

private:
    // Must stay declared before m_path, whose initialiser uses it; members are initialised in
    // declaration order.
    TempFolder m_folder;
    test::fs::path m_path;
    bool m_mounted = false;
};

TEST(TranscodaExports, DiskFullReportsMinusOneRemovesTheTemporaryAndKeepsTheOlderOutput) {
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder folder;
    const std::string source = (folder.Path() / "big.ktr").string();
    ASSERT_TRUE(EncodeLargeRecording(source));
    // 2u << 20 is 2,097,152 bytes, the same as the size=2m of the mount. The recording itself lies
    // in the separate folder and takes no room on the disk.
    ASSERT_GT(test::fs::file_size(source), 2u << 20) << "must not fit the disk";
    const std::string output = (disk.Path() / "big.avi").string();
    const std::string older(300000, 'A');
    std::ofstream(output) << older;

    const int32_t handle = Lib().RV_AVICreatorCreate();
    // The start succeeds because the disk still has room then; it fills up only while the worker
    // writes.
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), -1);
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    EXPECT_EQ(ReadText(output), older) << "the older file stays byte for byte";

    // With room again (a small recording), the same disk converts.
    const std::string small = (folder.Path() / "small.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 176, 144, "25", 10, ""}, small));
    // Reuses the handle whose last conversion failed, so a failure must not block it. The room
    // comes from the removed temporary file, since the older output is still there.
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, small.c_str(), output.c_str()), 0);
    EXPECT_EQ(WaitForEnd(handle), 100);
    EXPECT_EQ(oracle::StreamFields(output, "nb_read_frames"), "10");
}

}  // namespace
