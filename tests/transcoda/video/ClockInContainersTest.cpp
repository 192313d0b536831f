// The clock of pictures from program and transport streams as recorders
// leave them: timestamps that wrap, jump, repeat or go missing, and pictures
// left out. The AVI's timing never holds a gap of hours, and a gap goes
// where the pictures were left out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>

#include "tests/transcoda/support/ContainerFixtures.h"
#include "tests/transcoda/support/CutPacketWriter.h"
#include "tests/transcoda/support/WriterRuns.h"

namespace {

using namespace containers;

TEST(ContainerTiming, WrapsAndJumpsInARecordingLeaveNoLongGap) {
    struct Row {
        const char* name;
        uint64_t firstTicks;
        size_t jumpAt;
        int64_t jumpTicks;
    };
    const uint64_t wrap = 1ull << 33;
    const Row rows[] = {
        {"wrap after two seconds", wrap - 2 * 90000, SIZE_MAX, 0},
        {"three hours on", 90000, 50, 3ll * 3600 * 90000},
        {"thirty seconds back", 40ll * 90000, 50, -30ll * 90000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c{"jump", Maker::G711ProgramStream, "libx264", "alaw", 8000, 1, ""};
        c.firstTicks = row.firstTicks;
        c.jumpAtPicture = row.jumpAt;
        c.jumpTicks = row.jumpTicks;
        TempFolder folder;
        std::string raw;
        const std::string recording = MakeRecording(c, folder, raw);
        const std::string avi = (folder.Path() / "out.avi").string();
        ASSERT_TRUE(test::Convert(recording, avi));
        EXPECT_EQ(oracle::VideoIndex(avi).size(), 25u * kSeconds);
        EXPECT_NEAR(Duration(avi, "v:0"), kSeconds, 1.0 / 25);
        EXPECT_NEAR(SoundSeconds(DecodedSound(avi), 8000, 1), kSeconds, 1.0 / 25);
        EXPECT_EQ(oracle::DecodeErrors(avi), "");
    }
}


std::vector<uint8_t> WithoutDts(const std::vector<uint8_t>& ps) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 6 <= ps.size()) {
        const uint8_t code = ps[at + 3];
        const size_t length = code == 0xBA ? 14 + (ps[at + 13] & 7) : code == 0xB9 ? 4 : 6 + (ps[at + 4] << 8 | ps[at + 5]);
        if ((code & 0xF0) == 0xE0 && (ps[at + 7] & 0xC0) == 0xC0) {
            std::vector<uint8_t> packet(ps.begin() + static_cast<long>(at), ps.begin() + static_cast<long>(at + 14));
            const size_t shorter = length - 5 - 6;
            packet[4] = static_cast<uint8_t>(shorter >> 8);
            packet[5] = static_cast<uint8_t>(shorter);
            packet[7] = static_cast<uint8_t>((packet[7] & 0x3F) | 0x80);
            packet[8] = static_cast<uint8_t>(packet[8] - 5);
            packet[9] = static_cast<uint8_t>((packet[9] & 0x0F) | 0x20);  // the PTS's own prefix: '0010'
            out.insert(out.end(), packet.begin(), packet.end());
            out.insert(out.end(), ps.begin() + static_cast<long>(at + 19), ps.begin() + static_cast<long>(at + length));
        } else {
            out.insert(out.end(), ps.begin() + static_cast<long>(at), ps.begin() + static_cast<long>(std::min(at + length, ps.size())));
        }
        at += length;
    }
    return out;
}

// Rewrites a recording's video decoding times as some muxers write them:
// every fourth stamped picture with DTS = PTS, the pictures after it sharing
// the DTS before them (times that repeat and step back). The PES headers are
// found at a program stream's packets or a transport stream's packet starts.
std::vector<uint8_t> WithSharedDts(std::vector<uint8_t> bytes, bool transport) {
    auto read = [&](size_t at) {
        return (static_cast<uint64_t>(bytes[at] >> 1 & 7) << 30) | static_cast<uint64_t>(bytes[at + 1]) << 22 |
               static_cast<uint64_t>(bytes[at + 2] >> 1) << 15 | static_cast<uint64_t>(bytes[at + 3]) << 7 | (bytes[at + 4] >> 1);
    };
    auto write = [&](size_t at, uint64_t t) {
        bytes[at] = static_cast<uint8_t>(0x11 | (t >> 29 & 0x0E));
        bytes[at + 1] = static_cast<uint8_t>(t >> 22);
        bytes[at + 2] = static_cast<uint8_t>((t >> 14 & 0xFE) | 1);
        bytes[at + 3] = static_cast<uint8_t>(t >> 7);
        bytes[at + 4] = static_cast<uint8_t>((t << 1 & 0xFE) | 1);
    };
    std::vector<size_t> pes;  // video PES headers with both times
    auto take = [&](size_t at) {
        if (at + 19 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 &&
            (bytes[at + 3] & 0xF0) == 0xE0 && (bytes[at + 7] & 0xC0) == 0xC0)
            pes.push_back(at);
    };
    if (transport) {
        for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
            if ((bytes[at + 1] & 0x40) == 0) continue;
            take(at + ((bytes[at + 3] & 0x20) != 0 ? 5u + bytes[at + 4] : 4u));
        }
    } else {
        for (size_t at = 0; at + 6 <= bytes.size();) {
            const uint8_t code = bytes[at + 3];
            take(at);
            at += code == 0xBA ? 14 + (bytes[at + 13] & 7) : code == 0xB9 ? 4 : 6 + (bytes[at + 4] << 8 | bytes[at + 5]);
        }
    }
    uint64_t shared = 0;
    for (size_t i = 0; i < pes.size(); ++i) {
        if (i % 4 == 0) shared = read(pes[i] + 9);  // DTS = PTS
        write(pes[i] + 14, shared);
    }
    return bytes;
}

TEST(ContainerTiming, RepeatedDecodingTimesLeaveNoGaps) {
    for (const bool transport : {true, false}) {
        TempFolder folder;
        const std::string recording = (folder.Path() / "shared.ktr").string();
        oracle::Run("ffmpeg -y -v error " + kVideoSource + "-t 4 -pix_fmt yuv420p" + oracle::kX264 + " -bf 2 -g 25 -f " +
                    (transport ? "mpegts" : "vob") + " '" + recording + "'");
        const std::vector<uint8_t> original = ReadAll(recording), rewritten = WithSharedDts(original, transport);
        ASSERT_NE(rewritten, original) << "fixture: no DTS rewritten";
        WriteAll(recording, rewritten);
        ASSERT_EQ(Probe(recording, "v:0", "codec_name"), "h264") << "fixture";
        const std::string avi = (folder.Path() / "out.avi").string();
        ASSERT_TRUE(test::Convert(recording, avi));
        const std::vector<oracle::IndexEntry> index = oracle::VideoIndex(avi);
        EXPECT_EQ(index.size(), 25u * kSeconds) << (transport ? "ts" : "ps");
        EXPECT_EQ(std::count_if(index.begin(), index.end(), [](const oracle::IndexEntry& e) { return e.size == 0; }), 0);
        EXPECT_EQ(PictureChecksums(avi), PictureChecksums(recording));
    }
}

// Every fifth picture's time 30 s ahead, the pictures around it where they
// belong: strays, not jumps. The AVI plays at its rate, no longer than the
// recording, and stays small.
TEST(ContainerTiming, TimesJumpingForthAndBackAreStrays) {
    TempFolder folder;
    const std::string es = (folder.Path() / "video.es").string();
    oracle::Run("ffmpeg -y -v error " + kVideoSource + "-t 4 -pix_fmt yuv420p" + oracle::kX264 + " -g 25 -bf 0 "
                "-x264-params aud=1 -f h264 '" + es + "'");
    std::vector<fixture::CutPes> packets = fixture::CutVideo(ReadAll(es), false, 0, 3600);
    // CutVideo with no cut: each picture its own packet, stamped as the one after it; restamp them.
    for (size_t i = 0; i < packets.size(); ++i) {
        packets[i].stamped = true;
        packets[i].pts = 90000 + i * 3600 + (i % 5 == 3 ? 30 * 90000 : 0);
    }
    const std::string recording = (folder.Path() / "jumping.ktr").string();
    WriteAll(recording, fixture::CutProgramStream(packets, 0x1B));
    const std::string avi = (folder.Path() / "out.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    EXPECT_EQ(Probe(avi, "v:0", "r_frame_rate"), "25/1");
    EXPECT_EQ(oracle::VideoIndex(avi).size(), 25u * kSeconds);
    EXPECT_LE(test::fs::file_size(avi), 2 * test::fs::file_size(recording) + (16u << 20));
}

// B pictures stamped with their presentation times only: the times jump back
// and forth in decoding order, which is no gap to fill.
TEST(ContainerTiming, ReorderedPicturesWithoutDtsLeaveNoGaps) {
    TempFolder folder;
    const std::string recording = (folder.Path() / "bframes.ktr").string();
    oracle::Run("ffmpeg -y -v error " + kVideoSource + "-f lavfi -i sine=sample_rate=48000 -t 4 -pix_fmt yuv420p" +
                oracle::kX264 + " -bf 3 -g 25 -c:a mp2 -f vob '" + recording + "'");
    const std::vector<uint8_t> original = ReadAll(recording);
    const std::vector<uint8_t> rewritten = WithoutDts(original);
    ASSERT_LT(rewritten.size(), original.size()) << "fixture: no DTS removed";
    WriteAll(recording, rewritten);
    ASSERT_EQ(Probe(recording, "v:0", "codec_name"), "h264") << "fixture";
    const std::string avi = (folder.Path() / "out.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    EXPECT_EQ(Probe(avi, "v:0", "r_frame_rate"), "25/1");
    const std::vector<oracle::IndexEntry> index = oracle::VideoIndex(avi);
    EXPECT_EQ(index.size(), 25u * kSeconds);
    EXPECT_EQ(std::count_if(index.begin(), index.end(), [](const oracle::IndexEntry& e) { return e.size == 0; }), 0);
    EXPECT_EQ(PictureChecksums(avi), PictureChecksums(recording));
}

// A file as ffmpeg decodes it, in one pass: when each picture is shown (its
// checksum, and its time from the first picture shown in seconds), what
// ffmpeg said while decoding it (warnings included), and with `sound` the
// seconds of its first sound stream (mono 48 kHz).
struct Decoded {
    std::map<std::string, double> shown;
    std::string words;
    double soundSeconds = 0;
};
Decoded Decode(const std::string& path, bool sound = false) {
    Decoded decoded;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const std::string words = folder + "/decoding.txt", samples = folder + "/decoded.s16";
    const std::string pictures = oracle::Run("{ ffmpeg -v warning -threads 1 -i '" + path +
                                             "' -map 0:v:0 -fps_mode passthrough -f framemd5 -" +
                                             (sound ? " -map 0:a:0 -ac 1 -ar 48000 -f s16le -y '" + samples + "'" : "") +
                                             " 2>'" + words + "'; }");
    double timeBase = 0, first = -1;
    for (const std::string& line : oracle::Lines(pictures)) {
        if (line.rfind("#tb 0:", 0) == 0) {
            const size_t slash = line.find('/');
            timeBase = std::atof(line.c_str() + 6) / std::atof(line.c_str() + slash + 1);
        }
        if (line.empty() || line[0] == '#') continue;
        // stream, dts, pts, duration, size, checksum
        const std::vector<std::string> field = oracle::Fields(line);
        if (field.size() < 6) continue;
        const double time = std::atof(field[2].c_str()) * timeBase;
        if (first < 0) first = time;
        decoded.shown[field[5]] = time - first;
    }
    const std::vector<uint8_t> said = ReadAll(words);
    decoded.words.assign(said.begin(), said.end());
    if (sound) {
        const std::vector<uint8_t> pcm = ReadAll(samples);
        decoded.soundSeconds = SoundSeconds(std::string(pcm.begin(), pcm.end()), 48000, 1);
    }
    return decoded;
}

// The pictures of `decoded` shown more than half a picture from where
// `truth` shows them; `found` counts the pictures of `truth` it has.
size_t Misplaced(const std::map<std::string, double>& truth, const Decoded& decoded, size_t& found) {
    size_t misplaced = 0;
    found = 0;
    for (const auto& picture : decoded.shown) {
        const auto in = truth.find(picture.first);
        if (in == truth.end()) continue;
        ++found;
        misplaced += std::abs(picture.second - in->second) > 0.021;
    }
    return misplaced;
}

// `scene` (an ffmpeg source) coded by `video` (the encoder and its options)
// with a second of pictures left out from picture `firstLeftOut` (the
// encoder sees the gap) and 8 s of sound: one encode written into a
// transport stream (every picture stamped: `truth`) and into `recording` by
// ffmpeg's muxer `container`. One encode, for x264 on several threads may
// code a picture differently from one run to the next.
void EncodeWithGap(const std::string& scene, const std::string& video, int firstLeftOut, const std::string& container,
                   const std::string& truth, const std::string& recording) {
    oracle::Run("ffmpeg -y -v error -f lavfi -i " + scene + "=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 "
                "-t 8 -vf \"select='not(between(n\\," + std::to_string(firstLeftOut) + "\\," +
                std::to_string(firstLeftOut + 24) + "))'\" -fps_mode passthrough -pix_fmt yuv420p" + video +
                " -c:a mp2 -map 0:v -map 1:a -f tee '[f=mpegts]" + truth + "|[f=" + container + "]" + recording + "'");
}

// `recording` converted into every format, each read back by ffmpeg: every
// picture of `truth` there and shown where `truth` shows it, not a word from
// ffmpeg, and the sound as long as the pictures (`seconds`, within `slack`).
void ExpectEveryPictureAtItsTime(const std::string& recording, const std::map<std::string, double>& truth,
                                 double seconds, double slack, const TempFolder& folder) {
    for (const char* format : {"avi", "mp4", "mkv"}) {
        SCOPED_TRACE(format);
        const std::string output = (folder.Path() / (std::string("out.") + format)).string();
        ASSERT_TRUE(test::ConvertAs(recording, output, format));
        const Decoded decoded = Decode(output, true);
        size_t found = 0;
        EXPECT_EQ(Misplaced(truth, decoded, found), 0u) << "pictures shown away from their time";
        EXPECT_EQ(found, truth.size());
        EXPECT_EQ(decoded.words, "");
        EXPECT_NEAR(decoded.soundSeconds, seconds, slack);
    }
}

// A second of pictures left out of a stream with B pictures (the encoder
// saw the gap): the muxer gives the pictures shown first after it decoding
// times that still lie before the gap. An AVI, whose readers show its
// pictures in decoding order, takes the left-out pictures where the
// decoding times jump, after the pictures the decoder still shows before
// the gap; MP4 and Matroska store when each picture is shown, counted from
// its decoding slot across the gap. A program stream stamps only the
// packets a picture starts in, so its B pictures, and at times the key
// picture after the gap, carry no stamps: their order counts and the
// decoder's delay tell where they are decoded and shown.
//
// x264 with 1, 2, 4 and 16 threads and 2 or 3 B pictures, x265 with 2 or
// 4 (on one thread); the gap before a key picture or inside a group of
// pictures. The truth is the same encode in a transport stream, every
// picture stamped. Each picture is shown where its times put it, in every
// format, and decodes without a word. ffmpeg's own
// -c copy AVI (the control) is printed beside it: of a program stream, it
// shows a picture or two away from their time where ours does not.
struct ReorderedGap {
    const char* container;  // ffmpeg's muxer
    int threads;            // x264's; 0 for x265
    int bframes;
    bool insideGroup;       // the gap inside a group of pictures, else before a key picture
};
void PrintTo(const ReorderedGap& g, std::ostream* out) {
    *out << g.container << " of " << (g.threads > 0 ? "x264 on " + std::to_string(g.threads) + " threads" : "x265")
         << ", -bf " << g.bframes << (g.insideGroup ? ", the gap inside a group" : ", the gap before a key picture");
}

class ReorderedGapTest : public ::testing::TestWithParam<ReorderedGap> {};

TEST_P(ReorderedGapTest, EveryPictureIsShownAtItsTimeInEveryFormat) {
    const ReorderedGap& gap = GetParam();
    TempFolder folder;
    const std::string video =
        gap.threads > 0 ? " -c:v libx264 -threads " + std::to_string(gap.threads) + " -bf " + std::to_string(gap.bframes) + " -g 25"
                        : oracle::kX265 + ":bframes=" + std::to_string(gap.bframes) + ":keyint=25:open-gop=0";
    const std::string truthStream = (folder.Path() / "truth.ts").string(), recording = (folder.Path() / "gap.ktr").string();
    EncodeWithGap("testsrc2", video, gap.insideGroup ? 110 : 100, gap.container, truthStream, recording);
    const std::map<std::string, double> truth = Decode(truthStream).shown;
    ASSERT_EQ(truth.size(), 175u) << "fixture";
    const std::string control = (folder.Path() / "ffmpeg.avi").string();
    oracle::Run("ffmpeg -y -v error -i '" + recording + "' -map 0:v -c copy '" + control + "'");
    size_t found = 0;
    std::cout << "the control shows " << Misplaced(truth, Decode(control), found) << " pictures away from their time\n";
    ExpectEveryPictureAtItsTime(recording, truth, 8.0, 0.1, folder);
    EXPECT_EQ(oracle::VideoIndex((folder.Path() / "out.avi").string()).size(), 200u);
}

// Left out: a program stream of x265 with 4 B pictures and the gap inside a
// group, where a B picture without a stamp is shown next to the gap and the
// picture shown after it carries none either. The picture is shown either
// side of the gap at the same place in showing order, so nothing in the
// stream tells which (ffmpeg's own AVI misplaces a picture there too);
// ours shows it after the gap.
std::vector<ReorderedGap> ReorderedGaps() {
    std::vector<ReorderedGap> gaps;
    for (const char* container : {"mpegts", "vob"}) {
        for (const bool inside : {false, true}) {
            for (const int threads : {1, 2, 4, 16})
                for (const int bframes : {2, 3}) gaps.push_back({container, threads, bframes, inside});
            for (const int bframes : {2, 4}) {
                if (std::string(container) == "vob" && inside && bframes == 4) continue;
                gaps.push_back({container, 0, bframes, inside});
            }
        }
    }
    return gaps;
}
INSTANTIATE_TEST_SUITE_P(ContainerTiming, ReorderedGapTest, ::testing::ValuesIn(ReorderedGaps()),
                         [](const ::testing::TestParamInfo<ReorderedGap>& info) {
                             const ReorderedGap& g = info.param;
                             return std::string(g.container) + (g.threads > 0 ? "_x264_threads" + std::to_string(g.threads) : "_x265") +
                                    "_bf" + std::to_string(g.bframes) + (g.insideGroup ? "_inside_a_group" : "_before_a_key");
                         });

// Two recordings in one file (joined with cat, or a recorder writing on
// after its clock was set back): the second's timestamps start again. A
// step back of a second or more is a new start, not decoding times that
// fail to advance, so each part keeps its reordered gap where it belongs
// and the second follows the first a picture after its end.
TEST(ContainerTiming, TwoRecordingsInOneFileEachKeepTheirGapAmongReorderedPictures) {
    TempFolder folder;
    std::map<std::string, double> truth;
    std::vector<uint8_t> both;
    const char* scenes[] = {"testsrc2", "mandelbrot"};
    for (int part = 0; part < 2; ++part) {
        const std::string ts = (folder.Path() / ("part" + std::to_string(part) + ".ts")).string();
        const std::string ps = (folder.Path() / ("part" + std::to_string(part) + ".vob")).string();
        EncodeWithGap(scenes[part], oracle::kX264 + " -bf 3 -g 25", 110, "vob", ts, ps);
        for (const auto& picture : Decode(ts).shown) truth[picture.first] = picture.second + 8.0 * part;
        const std::vector<uint8_t> bytes = ReadAll(ps);
        both.insert(both.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(truth.size(), 350u) << "fixture";
    const std::string recording = (folder.Path() / "both.ktr").string();
    WriteAll(recording, both);
    ExpectEveryPictureAtItsTime(recording, truth, 16.0, 0.15, folder);
}

}  // namespace
