// Writes a segment as a recorder exports it, in its own framing (the
// test-side RecorderFrameWriter: magic, length, kind, counter, a clock in
// milliseconds and the wall clock's whole seconds): the pictures of an
// Annex-B stream that ffmpeg made (split at its access unit delimiters) at
// FPS, and A-law sound at 8000 Hz that is silent but for a click of 10 ms at
// each whole second of the time of day. The first picture is taken at
// START (seconds since 1970, with a fraction), so its wall clock steps
// between pictures. `--drop A-B` leaves out pictures and sound from A to B
// seconds into the segment (a gap the recorder left); `--no-sound`; `--hum
// HZ` the quiet hum under the clicks (200 Hz), which tells segments apart;
// `--adts FILE` the AAC frames of an ADTS file for the sound instead.
//   make_recorder_segment VIDEO.h264 FPS START OUT.ktr [--no-sound] [--drop A-B]... [--hum HZ] [--adts FILE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/transcoda/support/ALaw.h"
#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/RecorderFrameWriter.h"

namespace {

// The access units of an Annex-B stream, split before each delimiter (type 9).
std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<uint8_t>& es) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 0 && es[i + 3] == 1 && (es[i + 4] & 0x1F) == 9) starts.push_back(i);
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
        units.emplace_back(es.begin() + static_cast<long>(starts[k]), es.begin() + static_cast<long>(end));
    }
    return units;
}

bool HasIdr(const std::vector<uint8_t>& unit) {
    for (size_t i = 0; i + 3 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 5) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s VIDEO.h264 FPS START OUT.ktr [--no-sound] [--drop A-B]... [--hum HZ] [--adts FILE]\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> units = AccessUnits(test::ReadAll(argv[1]));
    const double fps = std::atof(argv[2]);
    const double start = std::atof(argv[3]);
    bool sound = true;
    double humHz = 200;
    std::string adts;  // AAC frames from this ADTS file instead of the A-law
    std::vector<std::pair<double, double>> drops;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-sound") sound = false;
        if (arg == "--hum" && i + 1 < argc) humHz = std::atof(argv[++i]);
        if (arg == "--adts" && i + 1 < argc) adts = argv[++i];
        if (arg == "--drop" && i + 1 < argc) {
            const std::string range = argv[++i];
            const size_t dash = range.find('-');
            drops.push_back({std::atof(range.substr(0, dash).c_str()), std::atof(range.substr(dash + 1).c_str())});
        }
    }
    if (units.empty() || fps <= 0) {
        std::fprintf(stderr, "no access unit delimiters in %s\n", argv[1]);
        return 1;
    }
    auto dropped = [&](double at) {
        for (const auto& drop : drops)
            if (at >= drop.first && at < drop.second) return true;
        return false;
    };
    // The wall clock is the recorder clock's seconds from the start's whole second.
    const double offset = start - std::floor(start);
    std::vector<test::RecorderPayload> payloads;
    const double length = static_cast<double>(units.size()) / fps;
    constexpr int kRate = 8000, kBlock = 320;  // 40 ms of A-law a block
    size_t block = 0;
    // ADTS: its frames of 1024 samples at the rate its header names, each before the first picture it does not precede.
    std::vector<std::vector<uint8_t>> aac;
    double aacRate = 0;
    if (!adts.empty()) {
        static const double kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
        const std::vector<uint8_t> stream = test::ReadAll(adts.c_str());
        for (size_t at = 0; at + 7 <= stream.size();) {
            const size_t frame = (stream[at + 3] & 3u) << 11 | stream[at + 4] << 3 | stream[at + 5] >> 5;
            if (stream[at] != 0xFF || (stream[at + 1] & 0xF0) != 0xF0 || frame < 7 || at + frame > stream.size()) break;
            if (aacRate == 0) aacRate = kRates[std::min<size_t>((stream[at + 2] >> 2) & 15, 11)];
            aac.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + frame));
            at += frame;
        }
        sound = false;
    }
    size_t aacNext = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const double at = static_cast<double>(i) / fps;
        for (; aacNext < aac.size() && static_cast<double>(aacNext) * 1024 / aacRate <= at; ++aacNext) {
            const double frameAt = static_cast<double>(aacNext) * 1024 / aacRate;
            if (!dropped(frameAt)) payloads.push_back({false, aac[aacNext], offset + frameAt});
        }
        // The sound up to this picture, block by block.
        while (sound && static_cast<double>(block * kBlock) / kRate <= at && static_cast<double>(block * kBlock) / kRate < length) {
            const double blockAt = static_cast<double>(block * kBlock) / kRate;
            std::vector<uint8_t> samples(kBlock);
            for (int s = 0; s < kBlock; ++s) {
                const double t = start + blockAt + static_cast<double>(s) / kRate;
                const double intoSecond = t - std::floor(t);
                const bool click = intoSecond < 0.010;
                // A quiet hum under the clicks, for the samples to tell A-law from mu-law.
                const double hum = 2000 * std::sin(2 * 3.14159265358979 * humHz * (blockAt + static_cast<double>(s) / kRate));
                samples[s] = test::ALaw(click ? ((s / 4) % 2 == 0 ? 20000 : -20000) : static_cast<int>(hum));
            }
            if (!dropped(blockAt)) payloads.push_back({false, samples, offset + blockAt});
            ++block;
        }
        if (!dropped(at)) payloads.push_back({true, units[i], offset + at, HasIdr(units[i])});
    }
    // Sound that runs on past the last picture (a longer ADTS file) follows it, as a recorder writes what it has.
    for (; aacNext < aac.size(); ++aacNext) {
        const double frameAt = static_cast<double>(aacNext) * 1024 / aacRate;
        if (!dropped(frameAt)) payloads.push_back({false, aac[aacNext], offset + frameAt});
    }
    test::RecorderFraming framing;
    framing.wallClock = true;
    framing.wallClockStart = static_cast<uint64_t>(std::floor(start));
    test::WriteAll(argv[4], test::RecorderFrameWriter(framing).Write(payloads));
    return 0;
}
