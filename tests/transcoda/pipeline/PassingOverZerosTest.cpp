// Long runs of zeros in a recorder's file (a file made at full size, a
// failed stretch of the disk) are passed over unread where the framing's
// reader only searches through them: the output is the same bytes as when
// every byte is read, and the sweep finds the first byte that is not zero
// wherever it stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/transcoda/support/FramedSources.h"
#include "tests/transcoda/support/KnownFramingWriter.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/io/ZeroRuns.h"
#include "transcoda/pipeline/FileConversion.h"

namespace {

using test::KnownFraming;
using test::KnownFramingCase;
using test::RecorderPayload;

constexpr size_t kMiB = 1u << 20;

std::vector<RecorderPayload> Frames(const std::string& codec) { return test::Interleaved(codec, "alaw"); }

std::vector<uint8_t> Known(KnownFraming framing, size_t zerosInAPicture = 0, size_t fileHeader = 0) {
    KnownFramingCase c;
    c.framing = framing;
    c.sound = "alaw";
    c.fileHeader = fileHeader;
    std::vector<RecorderPayload> frames = Frames("h264");
    // Zeros after a picture's last unit are the stream's own (trailing
    // zeros), inside its frame: nothing the reader may pass over. (Past the
    // probe's first 8 MB, whose bytes are in memory already.)
    for (RecorderPayload& frame : frames)
        if (frame.picture && frame.seconds >= 6) {
            frame.bytes.resize(frame.bytes.size() + zerosInAPicture, 0);
            break;
        }
    return test::KnownFramingWriter(c).Write(frames);
}

// A framing of no widely sold recorder and without a magic: the learner's row.
std::vector<uint8_t> WithoutMagic() {
    test::RecorderFraming f;
    f.magic = false;
    f.lengthBytes = 4;
    return test::RecorderFrameWriter(f).Write(Frames("h264"));
}

enum class Zeros { Between, InsideAFrame, Tail, None };
struct Shape {
    const char* name;
    std::vector<uint8_t> (*write)();
    Zeros zeros;
};
void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

class PassingOverZeros : public ::testing::TestWithParam<Shape> {};

TEST_P(PassingOverZeros, WritesTheSameBytesAsReadingEveryByte) {
    const Shape& shape = GetParam();
    std::vector<uint8_t> bytes = shape.write();
    // 41 MiB and a few bytes of written zeros (no hole): ten read blocks and more, cut anywhere.
    const std::vector<uint8_t> zeros(shape.zeros == Zeros::None ? 0 : 41 * kMiB + 4321, 0);
    size_t at = bytes.size();
    if (shape.zeros == Zeros::Between || shape.zeros == Zeros::InsideAFrame) {
        at = bytes.size() / 2;
        if (shape.zeros == Zeros::Between)  // where the next frame's header begins
            while (at < bytes.size() && bytes[at] == 0) ++at;
    }
    bytes.insert(bytes.begin() + static_cast<long>(at), zeros.begin(), zeros.end());
    test::TempFolder folder;
    const std::string recording = (folder.Path() / "rec.ktr").string();
    test::WriteAll(recording, bytes);

    FileConversion conversion;
    const std::string passed = (folder.Path() / "passed.avi").string();
    ASSERT_EQ(conversion.Open(recording, passed), FileConversion::Opened::Ready);
    size_t blocks = 0;
    ASSERT_TRUE(conversion.Run({}, [&](uint64_t) { ++blocks; }).Complete());
    // Reading every byte takes a block of 4 MiB at a time, and one more read that finds the end.
    const size_t readingEveryByte = (bytes.size() + 4 * kMiB - 1) / (4 * kMiB) + 1;
    if (shape.zeros != Zeros::None) EXPECT_LE(blocks, readingEveryByte / 2) << "the zeros were read";

    const std::string read = (folder.Path() / "read.avi").string();
    ASSERT_TRUE(ConvertRecording(recording, read, conversion.Probe().format).Complete());
    const std::vector<uint8_t> output = test::ReadAll(passed);
    EXPECT_GT(output.size(), 100000u);
    EXPECT_TRUE(output == test::ReadAll(read)) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(
    Framings, PassingOverZeros,
    ::testing::Values(Shape{"dhav_between_frames", [] { return Known(KnownFraming::Dhav); }, Zeros::Between},
                      Shape{"dhav_inside_a_frame", [] { return Known(KnownFraming::Dhav); }, Zeros::InsideAFrame},
                      Shape{"start_code_kinds_inside_a_frame", [] { return Known(KnownFraming::StartCodeKinds); }, Zeros::InsideAFrame},
                      Shape{"start_code_kinds_tail", [] { return Known(KnownFraming::StartCodeKinds); }, Zeros::Tail},
                      Shape{"hxvs_tail_after_its_index", [] { return Known(KnownFraming::Hxvs); }, Zeros::Tail},
                      Shape{"dhav_picture_with_6_mib_of_trailing_zeros", [] { return Known(KnownFraming::Dhav, 6 * kMiB, 7 * kMiB); }, Zeros::None},
                      Shape{"no_magic_between_frames", WithoutMagic, Zeros::Between},
                      Shape{"no_magic_inside_a_frame", WithoutMagic, Zeros::InsideAFrame}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// A camera's segments, each made at full size: the zeros after each one's
// frames go unread in a joined output too, which is the same bytes as
// reading them (a hash of the recordings, which needs every byte, reads them).
TEST(PassingOverZerosJoined, AJoinOfSegmentsWithZeroTailsWritesTheSameBytes) {
    test::TempFolder folder;
    std::vector<JoinedRecording> segments;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = Known(KnownFraming::Dhav);
        bytes.resize(bytes.size() + 41 * kMiB + 999, 0);
        const std::string path = (folder.Path() / ("seg" + std::to_string(i) + ".ktr")).string();
        test::WriteAll(path, bytes);
        const ProbeResult probe = ProbeRecording(path);
        ASSERT_TRUE(probe.Recognised());
        ASSERT_GT(probe.format.wallClockMs, 0);
        segments.push_back({path, probe.format, probe.format.wallClockMs + i * 12000});
    }
    std::vector<std::vector<uint8_t>> outputs;
    for (const bool everyByte : {false, true}) {
        const std::string path = (folder.Path() / (everyByte ? "read.avi" : "passed.avi")).string();
        OutputFile file;
        ASSERT_TRUE(file.Create(path));
        ConversionOptions options;
        if (everyByte) options.onRead = [](size_t, const uint8_t*, size_t) {};
        const JoinedOutcome outcome = ConvertJoined(segments, file, TimeWindow(), options);
        ASSERT_TRUE(outcome.conversion.Complete());
        EXPECT_EQ(outcome.conversion.pictures, 2u * test::kPictures);
        outputs.push_back(test::ReadAll(path));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the outputs differ";
}

// Where the first byte that is not zero stands, about the sweep's blocks of
// 256 KiB and threads' turns, from any start; in a hole the system keeps.
TEST(ZerosEnd, FindsTheFirstByteNotZeroWhereverItStands) {
    test::TempFolder folder;
    const std::string path = (folder.Path() / "zeros").string();
    const uint64_t block = 256 * 1024;
    struct Case {
        uint64_t from, nonZero, size;  // nonZero == size: none
    };
    const Case cases[] = {
        {0, 0, 4 * kMiB},                 {0, 1, 4 * kMiB},
        {0, block - 1, 4 * kMiB},         {0, block, 4 * kMiB},
        {0, block + 1, 4 * kMiB},         {777, 777 + 5 * block, 9 * kMiB},
        {777, 777 + 5 * block - 1, 9 * kMiB}, {5, 9 * kMiB - 1, 9 * kMiB},
        {3, 9 * kMiB, 9 * kMiB},          {0, 33 * block + 17, 40 * kMiB},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size, 0);
        if (c.nonZero < c.size) bytes[c.nonZero] = 0x40;
        bytes[0] = c.from > 0 ? 0x11 : bytes[0];  // bytes before `from` are not the run's
        test::WriteAll(path, bytes);
        InputFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(ZerosEnd(file, c.from, nullptr), c.nonZero) << "from " << c.from << ", not zero at " << c.nonZero;
    }

    // A hole of 1 GB before one byte written.
    test::WriteAll(path, {0x11});
    ASSERT_EQ(truncate(path.c_str(), 1 << 30), 0);
    {
        FILE* out = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fseeko(out, (1 << 30) - 3, SEEK_SET), 0);
        std::fputc(0x22, out);
        std::fclose(out);
    }
    InputFile holey;
    ASSERT_TRUE(holey.Open(path));
    EXPECT_EQ(ZerosEnd(holey, 1u << 20, nullptr), (1u << 30) - 3);

    // Stopped: no further than it came, never past the run.
    const std::atomic<bool> stop{true};
    test::WriteAll(path, std::vector<uint8_t>(8 * kMiB, 0));
    InputFile stopped;
    ASSERT_TRUE(stopped.Open(path));
    EXPECT_LT(ZerosEnd(stopped, 0, &stop), 8 * kMiB);
}

TEST(FirstNonZero, AgreesWithAPlainScan) {
    std::vector<uint8_t> bytes(300, 0);
    for (size_t size = 0; size <= bytes.size(); size += 7)
        for (size_t place = 0; place <= size; ++place) {
            std::fill(bytes.begin(), bytes.end(), 0);
            if (place < size) bytes[place] = 1;
            ASSERT_EQ(FirstNonZero(bytes.data(), size), place) << "size " << size;
            EXPECT_EQ(AllZero(bytes.data(), size), place == size);
        }
}

}  // namespace
