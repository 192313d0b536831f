// Program and transport streams as recorders leave them: damaged or cut
// off. The conversion goes on past the damage.
#include <gtest/gtest.h>

#include <functional>

#include "tests/transcoda/support/ContainerFixtures.h"
#include "tests/transcoda/support/CutPacketWriter.h"

namespace {

using namespace containers;

// Damage done to a recording's bytes.
using Damage = std::function<void(std::vector<uint8_t>&)>;

size_t PacketAt(const std::vector<uint8_t>& ts, double share) { return static_cast<size_t>(ts.size() * share) / 188 * 188; }

void Garbage(std::vector<uint8_t>& bytes, size_t at, size_t size) {
    uint32_t state = 99;
    for (size_t i = at; i < at + size && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
}

// The n-th PES packet of a stream id in a program stream.
size_t NthPacket(const std::vector<uint8_t>& ps, uint8_t streamId, int n) {
    for (size_t i = 0; i + 4 <= ps.size(); ++i) {
        if (ps[i] == 0 && ps[i + 1] == 0 && ps[i + 2] == 1 && ps[i + 3] == streamId && n-- == 0) return i;
    }
    return ps.size();
}

struct Damaged {
    const char* name;
    Case recording;
    Damage damage;
    size_t picturesAtLeast;  // of the 100 the recording has
};
void PrintTo(const Damaged& d, std::ostream* out) { *out << d.name; }

class DamagedRecordings : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedRecordings, ConvertWhatRemains) {
    const Damaged& d = GetParam();
    TempFolder folder;
    std::string raw;
    const std::string recording = MakeRecording(d.recording, folder, raw);
    std::vector<uint8_t> bytes = ReadAll(recording);
    d.damage(bytes);
    WriteAll(recording, bytes);
    const std::string avi = (folder.Path() / "out.avi").string();
    ASSERT_TRUE(test::Convert(recording, avi));
    EXPECT_EQ(Probe(avi, "v:0", "codec_name"), VideoCodecName(d.recording));
    EXPECT_EQ(Probe(avi, "a:0", "codec_name"), AudioCodecName(d.recording));
    EXPECT_GE(PictureChecksums(avi).size(), d.picturesAtLeast);
    EXPECT_LE(oracle::VideoIndex(avi).size(), 25u * kSeconds);
}

const Case kTransport{"ts", Maker::Ffmpeg, "libx264", "aac", 48000, 2, "mpegts"};
const Case kProgram{"ps", Maker::Ffmpeg, "libx264", "mp2", 48000, 2, "vob"};
const Case kG711{"g711", Maker::G711ProgramStream, "libx265", "mulaw", 8000, 1, ""};

// Drops the packets of PID 0 (PAT) and of the PMT (ffmpeg puts it at 0x1000).
void RemoveTables(std::vector<uint8_t>& ts) {
    std::vector<uint8_t> kept;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const int pid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2];
        if (pid != 0 && pid != 0x1000) kept.insert(kept.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at) + 188);
    }
    ts.swap(kept);
}

const Damaged kDamage[] = {
    // Not damage as such: without PAT and PMT, streams are told by their stream ids and content.
    {"ts_without_tables", kTransport, RemoveTables, 100},
    {"ts_lost_packets", kTransport,
     [](std::vector<uint8_t>& b) {
         const size_t at = PacketAt(b, 0.3);
         b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 10 * 188));
     },
     90},
    {"ts_packets_in_error", kTransport,
     [](std::vector<uint8_t>& b) {
         for (int i = 0; i < 5; ++i) b[PacketAt(b, 0.5) + 188u * i * 3 + 1] |= 0x80;
     },
     90},
    {"ts_garbage_and_lost_sync", kTransport, [](std::vector<uint8_t>& b) { Garbage(b, PacketAt(b, 0.4) + 50, 1000); },
     90},
    {"ts_cut_inside_a_packet", kTransport, [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }, 95},
    {"ps_bad_pes_header", kProgram, [](std::vector<uint8_t>& b) { b[NthPacket(b, 0xE0, 20) + 7] = 0x40; }, 90},
    {"ps_length_past_the_end", kProgram, [](std::vector<uint8_t>& b) { b.resize(NthPacket(b, 0xE0, 60) + 700); }, 30},
    {"ps_garbage", kProgram, [](std::vector<uint8_t>& b) { Garbage(b, b.size() / 2, 3000); }, 85},
    {"ps_g711_wrong_lengths", kG711,
     [](std::vector<uint8_t>& b) {
         const size_t at = NthPacket(b, 0xC0, 30);
         b[at + 4] = 0xFF;  // runs over the next packets
         b[at + 5] = 0xFF;
     },
     95},
};
// Rewrites a program stream's video PES headers to carry the PTS alone, as a
// recorder that writes no DTS for its B pictures does.
INSTANTIATE_TEST_SUITE_P(Recordings, DamagedRecordings, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });


}  // namespace
