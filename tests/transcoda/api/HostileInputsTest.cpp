// Hostile and damaged recordings of a few megabytes each, through the nine
// entry points: each is converted or refused, never hangs, leaves nothing
// behind, and its AVI stays within twice the recording plus a few MB. (Peak
// memory and speed on shapes of a gigabyte: tests/bench/hostile-bench.sh.)
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "converter/EntryPoints.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/LibraryUnderTest.h"
#include "tests/transcoda/support/HostileShapes.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/api/Exports.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

using Library = test::LibraryUnderTest;

Library& Lib() {
    static Library library(TRANSCODA_LIBRARY);
    return library;
}

const hostile::Seed& TheSeed() {
    static const hostile::Seed seed = [] {
        test::TempFolder folder;
        const std::string path = (folder.Path() / "seed.h264").string();
        oracle::Encode({"libx264", "h264", 320, 240, "25", 50, " -bf 0 -x264-params aud=1:slices=2"}, path);
        std::ifstream file(path, std::ios::binary);
        return hostile::SplitSeed(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    }();
    return seed;
}

struct Shape {
    const char* name;
    int32_t started;  // what RV_KTRtoAVI says
    int32_t ends;     // the last percent, when started
};

// Shapes that hold a picture convert what there is (a program stream whose
// every PES length is wrong is read for the H.264 in it); those without any
// are refused at once.
const Shape kShapes[] = {
    {"no-start-code", kOk, 100},        {"endless-slices", kOk, 100},        {"filler-units", kOk, 100},
    {"delimiter-units", kOk, 100},      {"tiny-g711-held", kOk, 100},        {"tiny-g711-between", kOk, 100},
    {"tiny-aac-between", kOk, 100},     {"thousands-of-pids", kOk, 100},     {"pes-past-the-end", kOk, 100},
    {"all-zeros", kSourceNotRecognised, 0}, {"sync-over-zeros", kSourceNotRecognised, 0},
    {"changing-parameter-sets", kOk, 100}, {"jumping-timestamps", kOk, 100}, {"wrapping-timestamps", kOk, 100},
    {"sound-10-hours-ahead", kOk, 100}, {"sound-past-the-last-picture", kOk, 100},
    {"endless-unit-small-packets", kOk, 100}, {"dense-units-behind-a-header", kOk, 100},
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class HostileInputs : public ::testing::TestWithParam<Shape> {};

TEST_P(HostileInputs, ConvertOrAreRefusedWithinBounds) {
    const Shape& shape = GetParam();
    ASSERT_GE(TheSeed().pictures.size(), 10u) << "fixture";
    ASSERT_FALSE(TheSeed().secondSlice.empty()) << "fixture";
    test::TempFolder folder;
    const std::string source = (folder.Path() / "hostile.ktr").string();
    const std::string output = (folder.Path() / "hostile.avi").string();
    {
        std::ofstream file(source, std::ios::binary);
        ASSERT_TRUE(hostile::WriteShape(shape.name, TheSeed(), 3u << 20, [&](const uint8_t* data, size_t size) {
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }));
    }
    const uint64_t recording = test::fs::file_size(source);

    const int32_t handle = Lib().RV_AVICreatorCreate();
    ASSERT_EQ(Lib().RV_KTRtoAVI(handle, source.c_str(), output.c_str()), shape.started);
    // A conversion that hangs outlasts ctest's timeout.
    if (shape.started == kOk) EXPECT_EQ(Lib().WaitForEnd(handle), shape.ends);
    EXPECT_FALSE(test::fs::exists(output + ".converting"));
    if (shape.ends == 100) {
        ASSERT_TRUE(test::fs::exists(output));
        EXPECT_LE(test::fs::file_size(output), 2 * recording + (8u << 20));
        EXPECT_NE(oracle::StreamFields(output, "codec_name"), "") << "ffprobe reads a video stream";
    } else {
        EXPECT_FALSE(test::fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileInputs, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// A worker that runs out of memory fails its own conversion only: -1, no
// temporary file, and the library converts the next recording.
TEST(HostileInputs, AWorkerOutOfMemoryFailsOnlyItsConversion) {
    static Library faulty(TRANSCODA_FAULT_INJECTION_LIBRARY);
    ASSERT_NE(faulty.module, nullptr);
    test::TempFolder folder;
    const std::string source = (folder.Path() / "rec.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 640, 360, "25", 150, " -b:v 8M"}, source));
    const std::string hungry = (folder.Path() / "exhausts-memory.ktr").string();
    test::fs::copy_file(source, hungry);
    for (const std::string& input : {hungry, source}) {
        const std::string output = input + ".avi";
        const int32_t handle = faulty.RV_AVICreatorCreate();
        ASSERT_EQ(faulty.RV_KTRtoAVI(handle, input.c_str(), output.c_str()), kOk);
        EXPECT_EQ(faulty.WaitForEnd(handle), input == hungry ? -1 : 100) << input;
        EXPECT_FALSE(test::fs::exists(output + ".converting"));
        EXPECT_EQ(test::fs::exists(output), input != hungry);
    }
}

}  // namespace
