// The container is told by the best evidence: a bare stream with a few sync
// bytes by chance 188 bytes apart in its tail is still a bare stream, and a
// transport stream behind a header that holds an Annex-B start code is
// still a transport stream. Each converts with every picture.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ContainerFixtures.h"
#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/unit/TestSupport.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

using test::TempFolder;

struct Bare {
    const char* name;
    const char* encoder;
    const char* format;
    int frames;
    const char* extra;
};

const Bare kBare[] = {
    {"h264_with_sei", "libx264", "h264", 40, ""},
    {"h264_without_sei", "libx264", "h264", 40, " -bsf:v filter_units=remove_types=6"},
    {"h264_two_megabytes", "libx264", "h264", 250, " -b:v 2M -bsf:v filter_units=remove_types=6"},
    {"hevc_without_sei", "libx265", "hevc", 40, " -bsf:v filter_units=remove_types=39"},
};

void PrintTo(const Bare& bare, std::ostream* out) { *out << bare.name; }

class LuckySyncBytes : public ::testing::TestWithParam<Bare> {};

TEST_P(LuckySyncBytes, InABareStreamsTailLeaveItABareStream) {
    const Bare& b = GetParam();
    TempFolder folder;
    const std::string clean = (folder.Path() / "clean.ktr").string();
    ASSERT_TRUE(oracle::Encode({b.encoder, b.format, 320, 240, "25", b.frames, b.extra}, clean));
    std::vector<uint8_t> bytes = test::ReadAll(clean);
    ASSERT_GT(bytes.size(), 2000u);
    // Six sync bytes 188 apart in the last 1,200 bytes: a transport stream's
    // pattern, by chance. They stand in a filler unit at the end, which
    // every decoder passes over: put inside a picture, they would make its
    // decoding (and ffmpeg's answer for it) undefined.
    const bool hevc = std::string(b.format) == "hevc";
    std::vector<uint8_t> filler = {0, 0, 1};
    if (hevc) {
        filler.insert(filler.end(), {38 << 1, 1});  // FD_NUT
    } else {
        filler.push_back(12);  // filler data
    }
    const size_t payload = filler.size();
    filler.resize(payload + 1150, 0xFF);
    for (size_t i = 0; i < 6; ++i) filler[payload + 40 + i * 188] = 0x47;
    filler.push_back(0x80);
    bytes.insert(bytes.end(), filler.begin(), filler.end());
    const std::string lucky = (folder.Path() / "lucky.ktr").string();
    test::WriteAll(lucky, bytes);

    const ProbeResult probe = ProbeRecording(lucky);
    ASSERT_TRUE(probe.Recognised());
    const RecordingFormat& format = probe.format;
    EXPECT_EQ(ContainerName(format), "bare stream");
    const std::string avi = (folder.Path() / "lucky.avi").string();
    ASSERT_TRUE(test::Convert(lucky, avi));
    // Every picture, as ffmpeg decodes the same bytes read as a bare stream.
    const std::vector<std::string> want = oracle::FrameChecksums(lucky, std::string("-f ") + b.format);
    EXPECT_EQ(want.size(), static_cast<size_t>(b.frames));
    EXPECT_EQ(oracle::FrameChecksums(avi), want);
}

INSTANTIATE_TEST_SUITE_P(Streams, LuckySyncBytes, ::testing::ValuesIn(kBare),
                         [](const ::testing::TestParamInfo<Bare>& info) { return std::string(info.param.name); });

// A bare stream's first parameter set may lie deep in the probe's bytes
// (here behind a filler unit): at the start, about any boundary the probe
// could read or hand on its bytes at, and megabytes in, the stream is told
// as it is without the filler.
TEST(ContainerProbe, ABareStreamIsToldWhereverItsFirstParameterSetLies) {
    TempFolder folder;
    const std::string clean = (folder.Path() / "clean.ktr").string();
    ASSERT_TRUE(oracle::Encode({"libx264", "h264", 320, 240, "30", 20, " -bsf:v filter_units=remove_types=6"}, clean));
    const ProbeResult cleanProbe = ProbeRecording(clean);
    ASSERT_TRUE(cleanProbe.Recognised());
    const StreamFormat& want = cleanProbe.format.video;
    const std::vector<uint8_t> stream = test::ReadAll(clean);
    for (const size_t at : {size_t(6), size_t(4095), size_t(65534), size_t(262143), size_t(262144), size_t(262147),
                            size_t(1048575), size_t(3145733)}) {
        SCOPED_TRACE("the first parameter set at byte " + std::to_string(at));
        std::vector<uint8_t> recording = {0, 0, 1, 0x0C};  // filler data up to `at`
        recording.resize(at - 1, 0xFF);
        recording.push_back(0x80);
        recording.insert(recording.end(), stream.begin(), stream.end());
        const std::string path = (folder.Path() / "filled.ktr").string();
        test::WriteAll(path, recording);
        const ProbeResult probe = ProbeRecording(path);
        ASSERT_TRUE(probe.Recognised()) << probe.found;
        EXPECT_EQ(ContainerName(probe.format), "bare stream");
        const StreamFormat& got = probe.format.video;
        EXPECT_EQ(got.codec, want.codec);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.rate, want.rate);
        EXPECT_EQ(got.scale, want.scale);
    }
}

TEST(ContainerProbe, ATransportStreamBehindAHeaderWithAStartCodeStaysOne) {
    TempFolder folder;
    const std::string ts = (folder.Path() / "clip.ts").string();
    oracle::Run("ffmpeg -y -v error " + containers::kVideoSource + "-frames:v 50 -pix_fmt yuv420p" + oracle::kX264 +
                " -g 25 -f mpegts '" + ts + "'");
    std::vector<uint8_t> recording = containers::Junk(3000);
    // The recorder's header holds what looks like the start of a bare stream.
    const uint8_t lookalike[] = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE};
    std::copy(std::begin(lookalike), std::end(lookalike), recording.begin() + 100);
    const std::vector<uint8_t> stream = test::ReadAll(ts);
    recording.insert(recording.end(), stream.begin(), stream.end());
    const std::string path = (folder.Path() / "header.ktr").string();
    test::WriteAll(path, recording);

    const ProbeResult probe = ProbeRecording(path);
    ASSERT_TRUE(probe.Recognised());
    const RecordingFormat& format = probe.format;
    EXPECT_EQ(ContainerName(format), "transport stream (188-byte packets)");
    EXPECT_EQ(format.container.offset, 3000u);
    const std::string avi = (folder.Path() / "header.avi").string();
    ASSERT_TRUE(test::Convert(path, avi));
    EXPECT_EQ(containers::PictureChecksums(avi), containers::PictureChecksums(ts));
}

}  // namespace

namespace {

// Transport streams as DVB delivers them: 204-byte packets, 16 bytes of
// Reed-Solomon parity after each.
TEST(ContainerProbe, TransportStreamsOf204BytePacketsConvert) {
    test::TempFolder folder;
    const std::string ts = (folder.Path() / "clip.ts").string();
    oracle::Run("ffmpeg -y -v error " + containers::kVideoSource + "-f lavfi -i sine=sample_rate=48000 -t 2 " +
                "-pix_fmt yuv420p" + oracle::kX264 + " -g 25 -c:a mp2 -f mpegts '" + ts + "'");
    const std::vector<uint8_t> packets = test::ReadAll(ts);
    std::vector<uint8_t> dvb;
    uint32_t state = 7;
    for (size_t at = 0; at + 188 <= packets.size(); at += 188) {
        dvb.insert(dvb.end(), packets.begin() + static_cast<long>(at), packets.begin() + static_cast<long>(at + 188));
        for (int i = 0; i < 16; ++i) dvb.push_back(static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24));
    }
    const std::string path = (folder.Path() / "dvb.ktr").string();
    test::WriteAll(path, dvb);
    EXPECT_EQ(ContainerName(ProbeRecording(path).format), "transport stream (204-byte packets)");
    const std::string avi = (folder.Path() / "dvb.avi").string();
    ASSERT_TRUE(test::Convert(path, avi));
    EXPECT_EQ(containers::PictureChecksums(avi), containers::PictureChecksums(ts));
    EXPECT_EQ(containers::Probe(avi, "a:0", "codec_name"), "mp2");
}

}  // namespace
