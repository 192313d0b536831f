// The sound of program and transport streams with gaps, and sound the AVI
// cannot carry.
#include <gtest/gtest.h>

#include "tests/transcoda/support/ContainerFixtures.h"
#include "tests/transcoda/support/CutPacketWriter.h"

namespace {

using namespace containers;

std::vector<uint8_t> WithoutSound(const std::vector<uint8_t>& ts, double from, double to) {
    std::vector<uint8_t> kept;
    int soundPid = -1;
    bool dropping = false, haveFirst = false;
    uint64_t first = 0;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        const size_t payload = (p[3] & 0x20) != 0 ? 5u + p[4] : 4u;
        const bool start = (p[1] & 0x40) != 0 && payload + 14 <= 188;
        if (start && p[payload] == 0 && p[payload + 1] == 0 && p[payload + 2] == 1 && (p[payload + 3] & 0xE0) == 0xC0) {
            soundPid = pid;
            const uint8_t* t = p + payload + 9;
            const uint64_t pts = static_cast<uint64_t>(t[0] >> 1 & 7) << 30 | static_cast<uint64_t>(t[1]) << 22 |
                                 static_cast<uint64_t>(t[2] >> 1) << 15 | static_cast<uint64_t>(t[3]) << 7 | (t[4] >> 1);
            if (!haveFirst) first = pts, haveFirst = true;
            const double seconds = static_cast<double>(pts - first) / 90000;
            dropping = seconds >= from && seconds < to;
        }
        if (pid == soundPid && dropping) continue;
        kept.insert(kept.end(), p, p + 188);
    }
    return kept;
}

// Coded sound with 1.5 s left out in the middle: silent frames of the
// stream's own kind fill the gap, so the sound after it plays at its time.
TEST(ContainerSound, GapsInCodedSoundAreFilledWithSilentFrames) {
    for (const std::string codec : {"aac", "mp2"}) {
        TempFolder folder;
        const std::string whole = (folder.Path() / "whole.ts").string();
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 " +
                    "-pix_fmt yuv420p" + oracle::kX264 + " -g 25 -c:a " + codec + " -ac 2 -f mpegts '" + whole + "'");
        const std::string recording = (folder.Path() / "gap.ktr").string();
        const std::vector<uint8_t> original = ReadAll(whole), cut = WithoutSound(original, 1.0, 2.5);
        ASSERT_LT(cut.size(), original.size() - 100 * 188) << "fixture: " << codec;
        WriteAll(recording, cut);
        const std::string avi = (folder.Path() / "out.avi").string();
        ASSERT_TRUE(test::Convert(recording, avi));
        EXPECT_EQ(Probe(avi, "a:0", "codec_name"), codec);
        EXPECT_EQ(oracle::DecodeErrors(avi), "") << codec;
        // As long as the pictures: the 1.5 s are there.
        EXPECT_NEAR(SoundSeconds(DecodedSound(avi), 48000, 2), Duration(avi, "v:0"), 0.05) << codec;
        // The sound after the gap (at 3 s) where the whole recording has it:
        // the same frames, as many frames from the AVI's first one.
        const bool aac = codec == "aac";
        const std::vector<std::string> in = SoundPackets(whole, aac), out = SoundPackets(avi, aac);
        const size_t at3s = static_cast<size_t>(3 * 48000 / (aac ? 1024 : 1152));
        ASSERT_GT(out.size(), at3s + 5) << codec;
        const auto first = std::find(in.begin(), in.end(), out.front());
        const auto after = std::search(in.begin(), in.end(), out.begin() + static_cast<long>(at3s),
                                       out.begin() + static_cast<long>(at3s + 5));
        ASSERT_NE(first, in.end()) << codec;
        ASSERT_NE(after, in.end()) << codec << ": the sound after the gap is not the recording's";
        const double late = (static_cast<double>(after - first) - static_cast<double>(at3s)) * (aac ? 1024 : 1152) / 48000;
        EXPECT_NEAR(late, 0.0, 0.03) << codec << ": the sound after the gap is off by " << late << " s";
    }
}

// Sound the AVI does not take is left out; the pictures still convert.
TEST(ContainerSound, UnsupportedSoundIsLeftOut) {
    TempFolder folder;
    // E-AC-3 in a transport stream (stream type 0x87, or 0x06 with its descriptor).
    const std::string recording = (folder.Path() / "eac3.ktr").string();
    oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=sample_rate=48000 -t 2 -pix_fmt yuv420p" +
                oracle::kX264 + " -c:a eac3 -f mpegts '" + recording + "'");
    ASSERT_EQ(Probe(recording, "a:0", "codec_name"), "eac3") << "fixture";
    const std::string avi = (folder.Path() / "out.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    EXPECT_EQ(Probe(avi, "a", "codec_name"), "");
    EXPECT_EQ(PictureChecksums(avi), PictureChecksums(recording));
    EXPECT_EQ(oracle::DecodeErrors(avi), "");
}

}  // namespace

// Where the pictures end: the last shown picture's time and duration, as
// ffprobe reads the packets (any container).
double PicturesEnd(const std::string& path) {
    double end = 0;
    for (const std::string& line : oracle::Lines(oracle::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                                             "packet=pts_time,dts_time,duration_time -of csv=p=0 '" +
                                                             path + "'"))) {
        // pts, dts, duration; AVI gives no pts (its pictures show in order).
        const std::vector<std::string> f = oracle::Fields(line);
        if (f.size() < 3) continue;
        const std::string& shown = f[0] != "N/A" ? f[0] : f[1];
        end = std::max(end, std::atof(shown.c_str()) + std::atof(f[2].c_str()));
    }
    return end;
}

// Pictures and sound both stop for 20 s: the gap is kept as time by both,
// in every format, so the sound after it plays with its pictures.
TEST(ContainerSound, AGapInPicturesAndSoundIsKeptByBothInEveryFormat) {
    TempFolder folder;
    const std::string first = (folder.Path() / "first.ts").string(), second = (folder.Path() / "second.ts").string();
    for (const auto& part : {std::make_pair(first, 0), std::make_pair(second, 22)}) {
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 " +
                    "-pix_fmt yuv420p" + oracle::kX264 + " -g 25 -c:a aac -ac 2 -output_ts_offset " + std::to_string(part.second) +
                    " -f mpegts '" + part.first + "'");
    }
    std::vector<uint8_t> joined = ReadAll(first);
    const std::vector<uint8_t> after = ReadAll(second);
    joined.insert(joined.end(), after.begin(), after.end());
    const std::string recording = (folder.Path() / "gap.ktr").string();
    WriteAll(recording, joined);
    for (const char* format : {"avi", "mp4", "mkv"}) {
        const std::string output = (folder.Path() / (std::string("out.") + format)).string();
        const ProbeResult probe = ProbeRecording(recording);
        ConversionOptions options;
        options.output = FindOutputFormat(format);
        ASSERT_TRUE(probe.Recognised() && ConvertRecording(recording, output, probe.format, options).Complete()) << format;
        const double pictures = PicturesEnd(output);
        EXPECT_NEAR(pictures, 24.0, 0.1) << format << ": the pictures keep the 20 s";
        EXPECT_NEAR(SoundSeconds(DecodedSound(output), 48000, 2), pictures, 0.1) << format << ": and so does the sound";
    }
}
