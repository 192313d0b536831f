// Recordings in the framings widely sold recorders write, read by their
// known rows: the probe names the framing, the units reach the output byte
// for byte the clean stream's, the sound is the recording's (of the codec
// the headers name) and as long as the pictures, and the outputs carry the
// date the headers hold. Recorders' damage costs only the frames it holds;
// a camera of a file of two converts alone. Where ffmpeg reads the framing
// itself, its reading of the same file is the control.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/transcoda/support/FramedSources.h"
#include "tests/transcoda/support/KnownFramingWriter.h"

namespace {

using test::KnownFraming;
using test::KnownFramingCase;
using test::KnownFramingWriter;
using test::RecorderPayload;
using test::Sources;

const char* NameOf(KnownFraming framing) {
    return framing == KnownFraming::Dhav ? "dhav" : framing == KnownFraming::StartCodeKinds ? "start-code-kinds" : "hxvs";
}

bool Dated(KnownFraming framing) { return framing != KnownFraming::Hxvs; }

std::vector<RecorderPayload> Interleave(const KnownFramingCase& c) { return test::Interleaved(c.hevc ? "hevc" : "h264", c.sound); }

std::string Elementary(const KnownFramingCase& c) { return c.hevc ? "hevc" : "h264"; }

// The units of the output's video, as ffmpeg copies them out.
std::vector<std::vector<uint8_t>> OutputUnits(const std::string& output, const KnownFramingCase& c, const std::string& folder) {
    const std::string copy = folder + "/copy.es";
    oracle::Run("ffmpeg -y -v error -i '" + output + "' -map 0:v -c:v copy -f " + Elementary(c) + " '" + copy + "'");
    return test::UnitBytes(test::ReadAll(copy));
}

// The sound decoded to 16-bit samples, hashed.
std::string SoundHash(const std::string& input, const std::string& format = "") {
    return oracle::Run("ffmpeg -v error " + format + " -i '" + input + "' -map 0:a -f s16le - | md5sum");
}

void ExpectTheRecordingsSound(const std::string& output, const KnownFramingCase& c) {
    const std::string sound = Sources::Get().SoundFile(c.sound);
    if (c.sound == "adts" || c.sound == "mp2") {
        // Every coded frame, in order, as the recording's (the AVI keeps AAC without its 7-byte ADTS headers).
        const std::string sizes = "ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 ";
        std::vector<std::string> theirs = oracle::Lines(oracle::Run(sizes + "'" + sound + "'"));
        if (c.sound == "adts")
            for (std::string& size : theirs) size = std::to_string(std::stoul(size) - 7);
        EXPECT_EQ(oracle::Lines(oracle::Run(sizes + "'" + output + "'")), theirs);
    } else {
        EXPECT_EQ(SoundHash(output), SoundHash(sound, "-f " + c.sound + " -ar 8000 -ac 1"));
    }
    double seconds = 0;
    for (const std::string& packet : oracle::Lines(oracle::Run(
             "ffprobe -v error -select_streams a -show_entries packet=duration_time -of csv=p=0 '" + output + "'")))
        seconds += std::atof(packet.c_str());
    EXPECT_NEAR(seconds, 12.0, 0.1);
}

class KnownFramings : public ::testing::TestWithParam<KnownFramingCase> {};
}  // namespace
namespace test {
void PrintTo(const KnownFramingCase& c, std::ostream* out) { *out << static_cast<int>(c.framing) << " " << c.sound; }
}  // namespace test
namespace {

TEST_P(KnownFramings, ReadByTheirRowWithTheSoundTheHeadersNameAndTheirDate) {
    const KnownFramingCase& c = GetParam();
    test::TempFolder folder;
    const std::string recording = (folder.Path() / "rec.ktr").string();
    test::WriteAll(recording, KnownFramingWriter(c).Write(Interleave(c)));

    const ProbeResult probe = ProbeRecording(recording);
    ASSERT_TRUE(probe.Recognised());
    EXPECT_EQ(ContainerName(probe.format), std::string("recorder framing: known framing: ") + NameOf(c.framing));
    if (!c.sound.empty()) {
        const char* named = c.sound == "alaw"    ? "G.711 A-law"
                            : c.sound == "mulaw" ? "G.711 mu-law"
                            : c.sound == "s16le" ? "PCM"
                            : c.sound == "mp2"   ? "MPEG audio"
                                                 : "AAC";
        EXPECT_EQ(SoundName(probe.format).rfind(named, 0), 0u) << SoundName(probe.format);
    }
    if (Dated(c.framing)) EXPECT_EQ(RecordedAtWords(probe.format), "2024-06-15 12:30:45");

    const std::string avi = (folder.Path() / "rec.avi").string();
    ASSERT_TRUE(ConvertRecording(recording, avi, probe.format).Complete());
    EXPECT_EQ(oracle::VideoIndex(avi).size(), static_cast<size_t>(test::kPictures));
    EXPECT_EQ(oracle::DecodeErrors(avi).substr(0, 300), "");
    EXPECT_TRUE(OutputUnits(avi, c, folder.Path().string()) == test::UnitBytes(test::ReadAll(Sources::Get().Clean(Elementary(c)))))
        << "the units differ from the clean stream's";
    EXPECT_EQ(oracle::StreamFields(avi, "r_frame_rate"), "25/1");
    if (!c.sound.empty()) ExpectTheRecordingsSound(avi, c);
    if (c.framing == KnownFraming::Dhav && c.fileHeader == 0) {
        // ffmpeg reads this framing itself: the same pictures and the same
        // sound. (Behind a file header of another's, it walks the trailers
        // back from the end and finds other sound; ours is the recording's.)
        const std::string pictures = " -map 0:v -fps_mode passthrough -f framemd5 - | grep -v '^#' | cut -d, -f6 | md5sum";
        EXPECT_EQ(oracle::Run("ffmpeg -v error -i '" + avi + "'" + pictures),
                  oracle::Run("ffmpeg -v error -f dhav -i '" + recording + "'" + pictures));
        if (!c.sound.empty()) EXPECT_EQ(SoundHash(avi), SoundHash(recording, "-f dhav"));
    }
    // The date and time of the first picture in every format that keeps one.
    for (const char* format : {"avi", "mkv", "mp4"}) {
        if (!Dated(c.framing)) break;
        const std::string output = (folder.Path() / (std::string("dated.") + format)).string();
        ConversionOptions options;
        options.output = FindOutputFormat(format);
        ASSERT_TRUE(ConvertRecording(recording, output, probe.format, options).Complete());
        EXPECT_NE(oracle::Run("ffprobe -v error -show_entries format_tags=creation_time -of csv=p=0 '" + output + "'")
                      .find("2024-06-15"),
                  std::string::npos)
            << format;
    }
}

KnownFramingCase Known(KnownFraming framing, bool hevc, const char* sound, size_t fileHeader = 0) {
    KnownFramingCase c;
    c.framing = framing;
    c.hevc = hevc;
    c.sound = sound;
    c.fileHeader = fileHeader;
    return c;
}

const KnownFramingCase kCases[] = {
    Known(KnownFraming::Dhav, false, "alaw"),       Known(KnownFraming::Dhav, true, "mulaw", 1024),
    Known(KnownFraming::Dhav, false, "adts", 333),  Known(KnownFraming::Dhav, true, "s16le"),
    Known(KnownFraming::Dhav, false, ""),           Known(KnownFraming::Dhav, true, "mp2"),           Known(KnownFraming::StartCodeKinds, false, "alaw", 40),
    Known(KnownFraming::StartCodeKinds, true, "mulaw"), Known(KnownFraming::Hxvs, false, "alaw"),
    Known(KnownFraming::Hxvs, true, "alaw", 512),
};

std::string CaseName(const ::testing::TestParamInfo<KnownFramingCase>& info) {
    std::string name = std::string(NameOf(info.param.framing)) + "_" + (info.param.hevc ? "hevc" : "h264") + "_" +
                       (info.param.sound.empty() ? "silent" : info.param.sound) +
                       (info.param.fileHeader > 0 ? "_behind_a_file_header" : "");
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, KnownFramings, ::testing::ValuesIn(kCases), CaseName);

// With its name withheld, a known framing is learnt as what it is: its
// header's size, its magic, where its kind and length stand (kind by kind
// where each kind lays out its own header); and it converts alike.
TEST(KnownFramingsLearnt, TheLearnerFindsTheirHeaderMagicAndKind) {
    const struct {
        KnownFramingCase c;
        std::string words;
    } cases[] = {
        {Known(KnownFraming::Dhav, false, "alaw", 200),
         "recorder framing: 24-byte header, magic at 0, length at 12 (32-bit LE, whole frame), kind at 4, extension sized at 22, "
         "time at 20 (ms, wrapping), date at 16"},
        {Known(KnownFraming::Hxvs, true, "alaw"),
         "recorder framing: 16-byte header, 2-byte magic at 0, length at 4 (32-bit LE, payload), kind at 2, time at 8 (ms)"},
        {Known(KnownFraming::StartCodeKinds, false, "mulaw", 64),
         "recorder framing: 3-byte magic at 0, kind at 3; F9 data, 8-byte header, length at 6 (16-bit LE); FA sound, 8-byte "
         "header, length at 6 (16-bit LE); FC pictures, 16-byte header, length at 12 (32-bit LE); FD pictures, 8-byte header, "
         "length at 4 (32-bit LE)"},
    };
    for (const auto& each : cases) {
        test::TempFolder folder;
        const std::string recording = (folder.Path() / "rec.ktr").string();
        test::WriteAll(recording, KnownFramingWriter(each.c).Write(Interleave(each.c)));
        FramingChoice learn;
        ASSERT_TRUE(ChooseFraming("learn", learn));
        const ProbeResult probe = ProbeRecording(recording, learn);
        ASSERT_TRUE(probe.Recognised());
        EXPECT_EQ(ContainerName(probe.format).rfind(each.words, 0), 0u) << ContainerName(probe.format);
        const std::string avi = (folder.Path() / "rec.avi").string();
        ASSERT_TRUE(ConvertRecording(recording, avi, probe.format).Complete());
        EXPECT_TRUE(OutputUnits(avi, each.c, folder.Path().string()) ==
                    test::UnitBytes(test::ReadAll(Sources::Get().Clean(Elementary(each.c)))))
            << NameOf(each.c.framing) << ": the units differ from the clean stream's";
        ExpectTheRecordingsSound(avi, each.c);
    }
}

// What recorders leave: a stretch of zeros where a sector failed, a file
// made at full size whose rest is zeros (a gigabyte of them, as a hole), a
// second camera interleaved with the first.
enum class Leaves { ZeroedStretch, GigabyteOfZeros, SecondCamera };
struct Damaged {
    const char* name;
    KnownFraming framing;
    Leaves leaves;
};
void PrintTo(const Damaged& d, std::ostream* out) { *out << d.name; }

class DamagedKnownFramings : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedKnownFramings, CostOnlyTheFramesTheDamageHolds) {
    const Damaged& d = GetParam();
    KnownFramingCase c = Known(d.framing, false, "alaw", 100);
    if (d.leaves == Leaves::SecondCamera) c.channels = 2;
    test::TempFolder folder;
    const std::string recording = (folder.Path() / "rec.ktr").string();
    std::vector<KnownFramingWriter::Placed> placed;
    const std::vector<RecorderPayload> frames = Interleave(c);
    std::vector<uint8_t> bytes = KnownFramingWriter(c).Write(frames, &placed);

    // A stretch of zeros two fifths in, from inside a frame.
    const size_t zeroFrom = bytes.size() * 2 / 5 + 77, zeroTo = zeroFrom + 4000;
    if (d.leaves == Leaves::ZeroedStretch) std::fill(bytes.begin() + static_cast<long>(zeroFrom), bytes.begin() + static_cast<long>(zeroTo), 0);
    test::WriteAll(recording, bytes);
    if (d.leaves == Leaves::GigabyteOfZeros) ASSERT_EQ(truncate(recording.c_str(), static_cast<off_t>(bytes.size() + (1ull << 30))), 0);

    const ProbeResult probe = ProbeRecording(recording);
    ASSERT_TRUE(probe.Recognised());
    EXPECT_EQ(ContainerName(probe.format), std::string("recorder framing: known framing: ") + NameOf(c.framing));
    const std::string avi = (folder.Path() / "rec.avi").string();
    ASSERT_TRUE(ConvertRecording(recording, avi, probe.format).Complete());
    // (Pictures after a lost one miss their reference: only whole recordings decode without a word.)
    if (d.leaves != Leaves::ZeroedStretch) EXPECT_EQ(oracle::DecodeErrors(avi).substr(0, 300), "");

    // The clean pictures, less those whose frames the zeros touch.
    std::vector<std::vector<uint8_t>> want;
    const std::vector<std::vector<uint8_t>>& pictures = Sources::Get().Pictures("h264");
    std::vector<bool> lost(pictures.size(), false);
    for (const KnownFramingWriter::Placed& frame : placed)
        if (d.leaves == Leaves::ZeroedStretch && frame.end > zeroFrom && frame.begin < zeroTo) lost[frame.picture] = true;
    size_t lostCount = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        lostCount += lost[i];
        if (lost[i]) continue;
        for (std::vector<uint8_t>& unit : test::UnitBytes(pictures[i])) want.push_back(std::move(unit));
    }
    if (d.leaves == Leaves::ZeroedStretch) {
        ASSERT_GT(lostCount, 0u);
        ASSERT_LT(lostCount, 10u);
    }
    std::vector<std::vector<uint8_t>> got = OutputUnits(avi, c, folder.Path().string());
    if (c.framing == KnownFraming::Hxvs && d.leaves == Leaves::ZeroedStretch) {
        // A picture whose units are frames of their own may keep some of them: none but the clean ones.
        std::vector<std::vector<uint8_t>> all;
        for (const std::vector<uint8_t>& picture : pictures)
            for (std::vector<uint8_t>& unit : test::UnitBytes(picture)) all.push_back(std::move(unit));
        size_t at = 0;
        for (const std::vector<uint8_t>& unit : got) {
            while (at < all.size() && all[at] != unit) ++at;
            ASSERT_LT(at, all.size()) << "a unit the clean stream does not hold";
            ++at;
        }
        EXPECT_GE(got.size(), want.size());
    } else {
        EXPECT_TRUE(got == want) << got.size() << " units, " << want.size() << " wanted";
    }
    // The sound is whole but for the blocks the zeros held.
    double seconds = 0;
    for (const std::string& packet : oracle::Lines(oracle::Run(
             "ffprobe -v error -select_streams a -show_entries packet=duration_time -of csv=p=0 '" + avi + "'")))
        seconds += std::atof(packet.c_str());
    EXPECT_NEAR(seconds, 12.0, d.leaves == Leaves::ZeroedStretch ? 0.5 : 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedKnownFramings,
    ::testing::Values(Damaged{"dhav_zeroed_stretch", KnownFraming::Dhav, Leaves::ZeroedStretch},
                      Damaged{"dhav_gigabyte_of_zeros", KnownFraming::Dhav, Leaves::GigabyteOfZeros},
                      Damaged{"dhav_second_camera", KnownFraming::Dhav, Leaves::SecondCamera},
                      Damaged{"start_code_kinds_zeroed_stretch", KnownFraming::StartCodeKinds, Leaves::ZeroedStretch},
                      Damaged{"start_code_kinds_gigabyte_of_zeros", KnownFraming::StartCodeKinds, Leaves::GigabyteOfZeros},
                      Damaged{"hxvs_zeroed_stretch", KnownFraming::Hxvs, Leaves::ZeroedStretch},
                      Damaged{"hxvs_gigabyte_of_zeros", KnownFraming::Hxvs, Leaves::GigabyteOfZeros}),
    [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

}  // namespace
