// Recordings in a recorder's own framing (every picture and every block of
// sound in a frame with a header of its own): the framing is learnt from the
// bytes and followed frame by frame. The units reach the AVI byte for byte
// the clean stream's, one chunk a picture, the sound decoded as the recording's
// and in step with the pictures, timed by the recorder's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/FfmpegOracle.h"
#include "tests/transcoda/support/FramedSources.h"
#include "tests/transcoda/support/RecorderFrameWriter.h"
#include "tests/transcoda/support/StartCodes.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::ReadAll;
using test::RecorderFraming;
using test::RecorderPayload;
using test::TempFolder;
using test::UnitBytes;
using test::WriteAll;
using Counts = RecorderFraming::Counts;
using Clock = RecorderFraming::Clock;

using test::Sources;
using test::kPictures;
using test::IsKey;

struct Case {
    const char* name;
    const char* codec;  // h264, hevc
    const char* sound;  // alaw, mulaw, s16le, adts, mp2, or "" for none
    RecorderFraming framing;
    double rate = 25;          // pictures a second on the recorder's clock
    bool soundFirst = false;   // each block of sound before its picture
    const char* expectSound = "";  // words the probe gives the sound
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

RecorderFraming Framing(bool magic, bool after, int bytes, bool bigEndian, Counts counts, bool trailer, Clock clock,
                        bool wall = false) {
    RecorderFraming f;
    f.magic = magic;
    f.magicAfterLength = after;
    f.lengthBytes = bytes;
    f.bigEndian = bigEndian;
    f.counts = counts;
    f.trailer = trailer;
    f.clock = clock;
    f.wallClock = wall;
    return f;
}

using Field = RecorderFraming::Field;
RecorderFraming Ordered(std::vector<Field> order, Counts counts = Counts::Payload) {
    RecorderFraming f;
    f.order = std::move(order);
    f.counts = counts;
    return f;
}
RecorderFraming KindBeforeLength() {
    RecorderFraming f = Ordered({Field::Magic, Field::Kind, Field::Zero, Field::Zero, Field::Zero, Field::Length, Field::Clock});
    f.kindByPictureType = true;
    return f;
}
RecorderFraming EndsWithLength() {
    return Ordered({Field::Magic, Field::Kind, Field::WallSeconds, Field::WallMilliseconds, Field::Length16, Field::Length});
}
RecorderFraming PictureExtension() {
    RecorderFraming f = Ordered({Field::Magic, Field::Kind, Field::ExtensionSize, Field::Length, Field::Clock}, Counts::WholeFrame);
    f.pictureExtension = 6;
    f.trailer = true;
    f.trailerRepeatsMagic = true;
    return f;
}

// Shapes of our own. A packed date beside a 16-bit millisecond counter that
// wraps 4.5 s in, the first minute turning 5 s in (which tells the packed
// date from seconds since 1970).
RecorderFraming PackedDateAndWrappingCounter() {
    RecorderFraming f = Ordered({Field::Magic, Field::Kind, Field::Zero, Field::Zero, Field::Length, Field::PackedDate,
                                 Field::Milliseconds16, Field::Zero, Field::Zero});
    f.wallClockStart = 1718454655;  // 2024-06-15 12:30:55
    return f;
}
// A frame of the recorder's own data (no media) after every tenth picture.
RecorderFraming WithDataFrames() {
    RecorderFraming f = Framing(true, false, 4, false, Counts::Payload, false, Clock::Milliseconds);
    f.dataEvery = 10;
    return f;
}
// A big-endian 16-bit length, frames padded to 4 bytes.
RecorderFraming PaddedTo4() {
    RecorderFraming f = Framing(true, false, 2, true, Counts::Payload, false, Clock::Ticks90kHz);
    f.align = 4;
    return f;
}

const Case kCases[] = {
    {"packed_date_wrapping_counter_h264_alaw", "h264", "alaw", PackedDateAndWrappingCounter(), 25, false,
     "G.711 A-law 8000 Hz mono"},
    {"data_frames_hevc_mulaw", "hevc", "mulaw", WithDataFrames(), 25, false, "G.711 mu-law 8000 Hz mono"},
    {"padded_to_4_16be_h264_aac", "h264", "adts", PaddedTo4(), 25, true, "AAC 16000 Hz mono"},
    {"magic_32le_payload_ms_alaw", "h264", "alaw", Framing(true, false, 4, false, Counts::Payload, false, Clock::Milliseconds),
     25, false, "G.711 A-law 8000 Hz mono"},
    {"magic_after_length_32be_whole_90k_mulaw", "h264", "mulaw",
     Framing(true, true, 4, true, Counts::WholeFrame, false, Clock::Ticks90kHz), 25, true, "G.711 mu-law 8000 Hz mono"},
    {"no_magic_16le_header_payload_us_pcm", "h264", "s16le",
     Framing(false, false, 2, false, Counts::HeaderAndPayload, false, Clock::Microseconds), 25, false, "PCM 8000 Hz mono"},
    {"magic_16be_trailer_ms_aac", "h264", "adts", Framing(true, false, 2, true, Counts::Payload, true, Clock::Milliseconds),
     25, false, "AAC 16000 Hz mono"},
    {"no_magic_32be_whole_trailer_ms_mp2", "hevc", "mp2",
     Framing(false, false, 4, true, Counts::WholeFrame, true, Clock::Milliseconds), 25, true, "MPEG audio 32000 Hz mono"},
    {"hevc_magic_32le_payload_wallclock_alaw", "hevc", "alaw",
     Framing(true, false, 4, false, Counts::Payload, false, Clock::Milliseconds, true), 25, false, "G.711 A-law 8000 Hz mono"},
    {"no_clock_no_sound", "h264", "", Framing(true, false, 4, false, Counts::Payload, false, Clock::None)},
    {"no_clock_wallclock", "h264", "", Framing(true, false, 4, false, Counts::Payload, false, Clock::None, true)},
    {"clock_at_21_fps_mulaw", "h264", "mulaw", Framing(true, false, 4, false, Counts::Payload, false, Clock::Milliseconds),
     21, false, "G.711 mu-law 8000 Hz mono"},
    // Headers as recorders lay them out. The kind between the magic and the
    // length: 16 bytes, magic at 0, kind at 4, three zeros, length at 8, ms at 12.
    {"kind_before_length_h264_alaw", "h264", "alaw", KindBeforeLength(), 25, false, "G.711 A-law 8000 Hz mono"},
    {"kind_before_length_h264_aac", "h264", "adts", KindBeforeLength(), 25, false, "AAC 16000 Hz mono"},
    {"kind_before_length_hevc_alaw", "hevc", "alaw", KindBeforeLength(), 25, false, "G.711 A-law 8000 Hz mono"},
    {"kind_before_length_hevc_aac", "hevc", "adts", KindBeforeLength(), 25, true, "AAC 16000 Hz mono"},
    // A header that ends with its length (16 bits, then 32): a sync word, the
    // kind, the wall clock's seconds and the milliseconds within them, no other clock.
    {"ends_with_length_h264_mulaw", "h264", "mulaw", EndsWithLength(), 25, false, "G.711 mu-law 8000 Hz mono"},
    {"ends_with_length_h264_aac", "h264", "adts", EndsWithLength(), 25, true, "AAC 16000 Hz mono"},
    {"ends_with_length_hevc_mulaw", "hevc", "mulaw", EndsWithLength(), 25, true, "G.711 mu-law 8000 Hz mono"},
    {"ends_with_length_hevc_aac", "hevc", "adts", EndsWithLength(), 25, false, "AAC 16000 Hz mono"},
    // Its seconds and milliseconds are the clock: they give the rate, not the stream.
    {"ends_with_length_21_fps_alaw", "h264", "alaw", EndsWithLength(), 21, false, "G.711 A-law 8000 Hz mono"},
    // Pictures carry a 6-byte extension (width, height, rate) that a byte of
    // the header announces; the length counts the whole frame; a trailer
    // repeats the magic and the length.
    {"picture_extension_h264_alaw", "h264", "alaw", PictureExtension(), 25, true, "G.711 A-law 8000 Hz mono"},
    {"picture_extension_h264_aac", "h264", "adts", PictureExtension(), 25, false, "AAC 16000 Hz mono"},
    {"picture_extension_hevc_alaw", "hevc", "alaw", PictureExtension(), 25, false, "G.711 A-law 8000 Hz mono"},
    {"picture_extension_hevc_aac", "hevc", "adts", PictureExtension(), 25, true, "AAC 16000 Hz mono"},
};

class RecorderFrames : public ::testing::TestWithParam<Case> {};

// The frames in the order a recorder writes them: by time, sound beside its picture.
std::vector<RecorderPayload> Interleave(const Case& c) {
    const std::vector<std::vector<uint8_t>>& pictures = Sources::Get().Pictures(c.codec);
    std::vector<RecorderPayload> sound = std::string(c.sound).empty() ? std::vector<RecorderPayload>()
                                                                      : Sources::Get().Sound(c.sound);
    std::vector<RecorderPayload> frames;
    size_t next = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const double time = static_cast<double>(i) / c.rate;
        auto soundUpTo = [&](double until, bool inclusive) {
            while (next < sound.size() && (sound[next].seconds < until || (inclusive && sound[next].seconds <= until)))
                frames.push_back(sound[next++]);
        };
        soundUpTo(time, c.soundFirst);
        frames.push_back({true, pictures[i], time, IsKey(c.codec, pictures[i])});
    }
    // Sound past the last picture belongs to the recording too.
    while (next < sound.size()) frames.push_back(sound[next++]);
    return frames;
}

// The probe's words for the writer's header: its true size and the magic's
// offset, never a shifted layout that explains the same frames.
std::string Expected(const RecorderFraming& f, const test::RecorderFrameWriter& writer) {
    std::string words = "recorder framing: " + std::to_string(writer.HeaderBytes()) + "-byte header";
    if (writer.HasMagic()) words += ", magic at " + std::to_string(writer.MagicAt());
    // Without a trailer, the whole frame is its header and payload.
    const char* counts = f.counts == Counts::Payload ? "payload"
                         : f.counts == Counts::HeaderAndPayload || !f.trailer ? "header and payload" : "whole frame";
    words += ", length at " + std::to_string(writer.LengthAt()) + " (" + std::to_string(f.lengthBytes * 8) + "-bit " +
             (f.bigEndian ? "BE" : "LE") + ", " + counts + ")";
    return words;
}

TEST_P(RecorderFrames, ConvertsEveryPictureAndTheSoundInStep) {
    const Case& c = GetParam();
    TempFolder folder;
    test::RecorderFrameWriter writer(c.framing);
    const std::vector<RecorderPayload> frames = Interleave(c);
    const std::string recording = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    WriteAll(recording, writer.Write(frames));

    const ProbeResult probe = ProbeRecording(recording);
    ASSERT_TRUE(probe.Recognised());
    const RecordingFormat& format = probe.format;
    const std::string container = ContainerName(format);
    EXPECT_EQ(container.rfind(Expected(c.framing, writer), 0), 0u) << container;
    // Where sound shares the file, the kind tells it from the pictures.
    if (writer.HasKind() && !std::string(c.sound).empty())
        EXPECT_NE(container.find("kind at " + std::to_string(writer.KindAt())), std::string::npos) << container;
    if (c.framing.pictureExtension > 0) {
        EXPECT_NE(container.find("extension sized at"), std::string::npos) << container;
    }
    if (writer.HasWallMilliseconds()) {
        EXPECT_NE(container.find("time at " + std::to_string(writer.WallClockAt()) + " (s) and " +
                                 std::to_string(writer.WallMillisecondsAt()) + " (ms)"),
                  std::string::npos)
            << container;
    }
    if (writer.HasClock()) {
        const char* unit = c.framing.clock == Clock::Milliseconds ? "ms" : c.framing.clock == Clock::Ticks90kHz ? "90 kHz" : "us";
        EXPECT_NE(container.find("time at " + std::to_string(writer.ClockAt()) + " (" + unit + ")"), std::string::npos)
            << container;
    }
    EXPECT_EQ(SoundName(format).rfind(std::string(c.sound).empty() ? "none" : c.expectSound, 0), 0u) << SoundName(format);
    ASSERT_TRUE(ConvertRecording(recording, output, format).Complete());

    // One chunk a picture, the units byte for byte the clean stream's.
    const std::string elementary = std::string("-f ") + (std::string(c.codec) == "hevc" ? "hevc" : "h264");
    EXPECT_EQ(oracle::VideoIndex(output).size(), static_cast<size_t>(kPictures));
    EXPECT_EQ(oracle::DecodeErrors(output).substr(0, 300), "");
    const std::string copy = (folder.Path() / "copy.es").string();
    oracle::Run("ffmpeg -y -v error -i '" + output + "' -map 0:v -c:v copy " + elementary + " '" + copy + "'");
    EXPECT_TRUE(UnitBytes(ReadAll(copy)) == UnitBytes(ReadAll(Sources::Get().Clean(c.codec))))
        << "the units differ from the clean stream's";
    // The recorder's clock gives the rate.
    const std::string rate = c.rate == 25 ? "25/1" : "21/1";
    EXPECT_EQ(oracle::StreamFields(output, "r_frame_rate"), rate);
    if (c.rate != 25) {
        EXPECT_NE(format.rateWords.find("21 fps where the stream declares 25"), std::string::npos) << format.rateWords;
    }

    if (writer.HasPackedDate()) EXPECT_EQ(RecordedAtWords(format), "2024-06-15 12:30:55");
    if (writer.HasWallClock()) {
        EXPECT_EQ(RecordedAtWords(format), "2023-11-14 22:13:20");
        EXPECT_NE(oracle::Run("ffprobe -v error -show_entries format_tags=creation_time -of csv=p=0 '" + output + "'")
                      .find("2023-11-14"),
                  std::string::npos);
    }

    if (std::string(c.sound).empty()) return;
    const std::string sound = Sources::Get().SoundFile(c.sound);
    const std::string kind = c.sound;
    if (kind == "alaw" || kind == "mulaw" || kind == "s16le") {
        // Every sample the recording's, from the first picture on.
        const std::string decodeAvi = "ffmpeg -v error -i '" + output + "' -map 0:a -f s16le - | md5sum";
        const std::string decodeSource = "ffmpeg -v error -f " + kind + " -ar 8000 -ac 1 -i '" + sound + "' -f s16le - | md5sum";
        EXPECT_EQ(oracle::Run(decodeAvi), oracle::Run(decodeSource));
    } else {
        // Every coded frame, in order, as the recording's.
        const std::string sizes = "ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 ";
        std::vector<std::string> ours = oracle::Lines(oracle::Run(sizes + "'" + output + "'"));
        std::vector<std::string> theirs = oracle::Lines(oracle::Run(sizes + "'" + sound + "'"));
        if (kind == "adts") {  // the AVI keeps AAC frames without their 7-byte ADTS headers
            for (std::string& size : theirs) size = std::to_string(std::stoul(size) - 7);
        }
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(oracle::Run("ffmpeg -v error -i '" + output + "' -map 0:a -f null -"), "");
    }
    // Whole: the recording's 12 s of sound.
    // (Summed over the packets: ffprobe's times of MPEG audio packets in an AVI skip.)
    double seconds = 0;
    for (const std::string& packet : oracle::Lines(oracle::Run(
             "ffprobe -v error -select_streams a -show_entries packet=duration_time -of csv=p=0 '" + output + "'")))
        seconds += std::atof(packet.c_str());
    EXPECT_NEAR(seconds, 12.0, 0.1);
}

// Behind a file header the first frame no longer says where a header
// begins: the learner must find the writer's header size and magic from the
// frames alone, never a shifted layout that explains the same frames.
TEST_P(RecorderFrames, LearnsTheWritersHeaderBehindAFileHeader) {
    const Case& c = GetParam();
    TempFolder folder;
    test::RecorderFrameWriter writer(c.framing);
    std::vector<uint8_t> bytes(200, 0x20);
    const std::string text = "KTR FILE HEADER v2, channel 04\x01\x00\x00\x00\x10";
    std::copy(text.begin(), text.end(), bytes.begin());
    const std::vector<uint8_t> frames = writer.Write(Interleave(c));
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    const std::string recording = (folder.Path() / "rec.ktr").string();
    WriteAll(recording, bytes);
    const ProbeResult probe = ProbeRecording(recording);
    ASSERT_TRUE(probe.Recognised());
    const std::string container = ContainerName(probe.format);
    EXPECT_EQ(container.rfind(Expected(c.framing, writer), 0), 0u) << container;
}

INSTANTIATE_TEST_SUITE_P(Framings, RecorderFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Recordings as recorders leave them: a frame whose length is broken, a
// file cut in the middle of a frame, a new file header half way (the
// recorder started a new file), a file header before the first frame, sound
// that begins before the first picture.
// A length that reads 0x7FFFFFF0 must cost its frame only; a file that ends
// on a whole picture keeps it.
enum class Damage { BrokenLength, HugeLength, CutMidFrame, EndsOnWholeFrame, NewFileHeader, FileHeader, SoundEarly };
struct Damaged {
    const char* name;
    Damage damage;
    bool magic;
    bool kindBeforeLength = false;  // the 16-byte header with the kind between magic and length
    const char* codec = "h264";
    const char* sound = "alaw";     // or "adts"
};
void PrintTo(const Damaged& d, std::ostream* out) { *out << d.name; }

class DamagedRecorderFrames : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedRecorderFrames, KeepEveryWholeFrame) {
    const Damaged& d = GetParam();
    TempFolder folder;
    Case c{"damaged", d.codec, d.sound,
           d.kindBeforeLength ? KindBeforeLength() : Framing(d.magic, false, 4, false, Counts::Payload, false, Clock::Milliseconds)};
    test::RecorderFrameWriter writer(c.framing);
    std::vector<RecorderPayload> frames = Interleave(c);
    size_t picturesKept = kPictures;
    size_t emptyChunks = 0;
    if (d.damage == Damage::SoundEarly) {
        // Sound from 0.2 s before the first picture: the AVI begins with the first picture.
        for (RecorderPayload& frame : frames)
            if (frame.picture) frame.seconds += 0.2;
        std::stable_sort(frames.begin(), frames.end(),
                         [](const RecorderPayload& a, const RecorderPayload& b) { return a.seconds < b.seconds; });
    }
    std::vector<uint8_t> bytes;
    std::vector<std::string> soundWritten;  // the sizes of the blocks of sound written whole
    size_t pictures = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> frame = writer.Frame(frames[i], static_cast<uint32_t>(i));
        if (frames[i].picture && pictures++ == 150) {
            if (d.damage == Damage::BrokenLength) {
                frame[writer.LengthAt() + 1] ^= 0x5A;  // the picture is lost; the clock leaves its place empty
                emptyChunks = 1;
            }
            if (d.damage == Damage::HugeLength) {
                const uint8_t huge[] = {0xF0, 0xFF, 0xFF, 0x7F};  // 0x7FFFFFF0, little-endian
                std::copy(huge, huge + 4, frame.begin() + static_cast<long>(writer.LengthAt()));
                // With a magic the picture is whole up to the next frame's; without, it is lost.
                emptyChunks = d.magic ? 0 : 1;
            }
            if (d.damage == Damage::NewFileHeader) {
                const std::string header = "KTR recorder file, part 2 \x01\x02";
                bytes.insert(bytes.end(), header.begin(), header.end());
            }
            if (d.damage == Damage::CutMidFrame) {
                bytes.insert(bytes.end(), frame.begin(), frame.begin() + static_cast<long>(frame.size() / 2));
                picturesKept = 150;
                break;
            }
        }
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        if (!frames[i].picture) soundWritten.push_back(std::to_string(frames[i].bytes.size()));
        if (d.damage == Damage::EndsOnWholeFrame && pictures == kPictures) break;  // nothing after the last picture
    }
    if (d.damage == Damage::FileHeader) {
        std::vector<uint8_t> header(200, 0x20);
        const std::string text = "KTR FILE HEADER v2, channel 04";
        std::copy(text.begin(), text.end(), header.begin());
        bytes.insert(bytes.begin(), header.begin(), header.end());
    }
    const std::string recording = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    WriteAll(recording, bytes);
    const ProbeResult probe = ProbeRecording(recording);
    ASSERT_TRUE(probe.Recognised());
    const RecordingFormat& format = probe.format;
    EXPECT_EQ(ContainerName(format).rfind("recorder framing:", 0), 0u) << ContainerName(format);
    ASSERT_TRUE(ConvertRecording(recording, output, format).Complete());

    const std::vector<oracle::IndexEntry> chunks = oracle::VideoIndex(output);
    EXPECT_EQ(chunks.size(), picturesKept);
    EXPECT_EQ(static_cast<size_t>(std::count_if(chunks.begin(), chunks.end(), [](const oracle::IndexEntry& e) { return e.size == 0; })),
              emptyChunks);
    {
        // Every whole picture's units, byte for byte, but the damaged one's.
        const std::string copy = (folder.Path() / "copy.es").string();
        oracle::Run("ffmpeg -y -v error -i '" + output + "' -map 0:v -c:v copy -f " + (std::string(d.codec) == "hevc" ? "hevc" : "h264") +
                    " '" + copy + "'");
        std::vector<uint8_t> kept;
        const std::vector<std::vector<uint8_t>>& clean = Sources::Get().Pictures(d.codec);
        for (size_t i = 0; i < picturesKept; ++i)
            if (emptyChunks == 0 || i != 150) kept.insert(kept.end(), clean[i].begin(), clean[i].end());
        EXPECT_TRUE(UnitBytes(ReadAll(copy)) == UnitBytes(kept)) << "the units differ from the clean stream's";
    }
    if (std::string(d.sound) == "adts") {
        // Every AAC frame written whole, in order (the AVI keeps them without their 7-byte ADTS headers).
        if (picturesKept < kPictures) return;
        ASSERT_GT(soundWritten.size(), 100u);  // about 12 s of 64 ms frames
        for (std::string& size : soundWritten) size = std::to_string(std::stoul(size) - 7);
        EXPECT_EQ(oracle::Lines(oracle::Run("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 '" + output + "'")),
                  soundWritten);
        return;
    }
    // The sound: every sample from the first picture on (all of it but where the file ends early).
    const std::string sound = Sources::Get().SoundFile("alaw");
    // The sound before the last picture, where the file ends with it: 299 blocks of 320 samples.
    const std::string from = d.damage == Damage::SoundEarly        ? " -af atrim=start_sample=1600"
                             : d.damage == Damage::EndsOnWholeFrame ? " -af atrim=end_sample=95680"
                                                                    : "";
    const std::string avi = oracle::Run("ffmpeg -v error -i '" + output + "' -map 0:a -f s16le - | md5sum");
    const std::string theirs = oracle::Run("ffmpeg -v error -f alaw -ar 8000 -ac 1 -i '" + sound + "'" + from + " -f s16le - | md5sum");
    if (d.damage == Damage::NewFileHeader && !d.magic) {
        // Without a magic nothing tells the block of sound before the new
        // header from a broken one: it is dropped (40 ms, too short a gap to
        // fill), the rest is whole.
        const std::string samples = oracle::Run("ffmpeg -v error -i '" + output + "' -map 0:a -f s16le - | wc -c");
        EXPECT_EQ(samples, std::to_string((12 * 8000 - 320) * 2));
    } else if (picturesKept == kPictures) {
        EXPECT_EQ(avi, theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedRecorderFrames,
                         ::testing::Values(Damaged{"broken_length", Damage::BrokenLength, true},
                                           Damaged{"broken_length_no_magic", Damage::BrokenLength, false},
                                           Damaged{"huge_length", Damage::HugeLength, true, true},
                                           Damaged{"huge_length_no_magic", Damage::HugeLength, false},
                                           Damaged{"ends_on_whole_frame", Damage::EndsOnWholeFrame, true, true},
                                           Damaged{"ends_on_whole_frame_no_magic", Damage::EndsOnWholeFrame, false},
                                           Damaged{"cut_mid_frame_kind_before_length", Damage::CutMidFrame, true, true},
                                           Damaged{"huge_length_hevc_aac", Damage::HugeLength, true, true, "hevc", "adts"},
                                           Damaged{"huge_length_no_magic_hevc_aac", Damage::HugeLength, false, false, "hevc", "adts"},
                                           Damaged{"ends_on_whole_frame_hevc_aac", Damage::EndsOnWholeFrame, true, true, "hevc", "adts"},
                                           Damaged{"ends_on_whole_frame_no_magic_hevc_aac", Damage::EndsOnWholeFrame, false, false, "hevc",
                                                   "adts"},
                                           Damaged{"cut_mid_frame_hevc_aac", Damage::CutMidFrame, true, true, "hevc", "adts"},
                                           Damaged{"cut_mid_frame", Damage::CutMidFrame, true},
                                           Damaged{"new_file_header", Damage::NewFileHeader, true},
                                           Damaged{"new_file_header_no_magic", Damage::NewFileHeader, false},
                                           Damaged{"file_header", Damage::FileHeader, true},
                                           Damaged{"file_header_no_magic", Damage::FileHeader, false},
                                           Damaged{"sound_early", Damage::SoundEarly, true}),
                         [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Sound that goes on past the last picture, after a gap the recorder left:
// it belongs to the recording as much as the sound before it. The gap is
// filled with silence and every sample after it reaches the AVI.
TEST(RecorderFrameSound, SoundPastTheLastPictureAfterAGapIsKept) {
    TempFolder folder;
    Case c{"tail", "h264", "", Framing(true, false, 4, false, Counts::Payload, false, Clock::Milliseconds)};
    std::vector<RecorderPayload> frames = Interleave(c);  // 12 s of pictures
    const std::vector<RecorderPayload> sound = Sources::Get().Sound("alaw");  // 12 s of sound
    // Blocks of 40 ms beside the pictures to 12 s, none from 12 to 13 s,
    // then 1.5 s more (made of the recording's last blocks) after the last picture.
    ASSERT_EQ(sound.size(), 300u);
    std::vector<uint8_t> expected;
    for (const RecorderPayload& block : sound) {
        frames.push_back(block);
        expected.insert(expected.end(), block.bytes.begin(), block.bytes.end());
    }
    expected.insert(expected.end(), 25 * 320, 0xD5);  // A-law silence
    for (size_t i = 0; i < 38; ++i) {
        RecorderPayload late = sound[262 + i];
        late.seconds = 13 + 0.04 * static_cast<double>(i);
        frames.push_back(late);
        expected.insert(expected.end(), late.bytes.begin(), late.bytes.end());
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const RecorderPayload& a, const RecorderPayload& b) { return a.seconds < b.seconds; });
    const std::string recording = (folder.Path() / "rec.ktr").string();
    const std::string output = (folder.Path() / "rec.avi").string();
    WriteAll(recording, test::RecorderFrameWriter(c.framing).Write(frames));
    ASSERT_TRUE(test::Convert(recording, output));
    const std::string raw = (folder.Path() / "sound.alaw").string();
    oracle::Run("ffmpeg -y -v error -i '" + output + "' -map 0:a -c copy -f alaw '" + raw + "'");
    const std::vector<uint8_t> ours = ReadAll(raw);
    EXPECT_EQ(ours.size(), expected.size()) << "14.5 s of sound";
    EXPECT_TRUE(ours == expected) << "the sound, the silence in its gap and the sound after it";
}

}  // namespace
