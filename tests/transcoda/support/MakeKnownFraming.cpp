// Writes a recording in one of the framings widely sold recorders write
// (the test-side KnownFramingWriter), around the pictures of an Annex-B
// stream (split at its access unit delimiters, 25 a second), with 8000 Hz
// A-law sound (a tone), or with --adts the AAC frames of an ADTS file at
// 16000 Hz, and one or more cameras interleaved; --offset puts the first
// picture that many seconds after the framing's date.
//   make_known_framing dhav|start-code-kinds|hxvs VIDEO.h264|VIDEO.hevc OUT.ktr [--cameras N] [--offset S] [--adts FILE]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/transcoda/support/ALaw.h"
#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/KnownFramingWriter.h"
#include "tests/transcoda/support/StartCodes.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s dhav|start-code-kinds|hxvs VIDEO OUT.ktr [--cameras N]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1], video = argv[2];
    test::KnownFramingCase c;
    c.framing = kind == "dhav" ? test::KnownFraming::Dhav : kind == "hxvs" ? test::KnownFraming::Hxvs : test::KnownFraming::StartCodeKinds;
    c.hevc = video.size() > 5 && video.substr(video.size() - 5) == ".hevc";
    c.sound = "alaw";
    double offset = 0;  // the first picture's time after the framing's date
    std::string adts;
    for (int i = 4; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--cameras") c.channels = std::atoi(argv[i + 1]);
        if (option == "--offset") offset = std::atof(argv[i + 1]);
        if (option == "--adts") adts = argv[i + 1];
    }
    const std::vector<std::vector<uint8_t>> pictures = test::PicturesOf(test::ReadAll(video), c.hevc);
    std::vector<test::RecorderPayload> frames;
    if (!adts.empty()) {
        // AAC at 16000 Hz as ADTS frames of 1024 samples, each before the first picture it does not precede.
        c.sound = "adts";
        const std::vector<uint8_t> stream = test::ReadAll(adts);
        std::vector<std::vector<uint8_t>> sound;
        for (size_t at = 0; at + 7 <= stream.size();) {
            const size_t length = (stream[at + 3] & 3u) << 11 | stream[at + 4] << 3 | stream[at + 5] >> 5;
            if (stream[at] != 0xFF || (stream[at + 1] & 0xF0) != 0xF0 || length < 7 || at + length > stream.size()) break;
            sound.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + length));
            at += length;
        }
        size_t next = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const double at = static_cast<double>(i) * 0.04;
            for (; next < sound.size() && static_cast<double>(next) * 1024 / 16000 <= at; ++next)
                frames.push_back({false, sound[next], offset + static_cast<double>(next) * 1024 / 16000});
            frames.push_back({true, pictures[i], offset + at, test::IsKey(c.hevc ? "hevc" : "h264", pictures[i])});
        }
        // Sound that runs on past the last picture follows it.
        for (; next < sound.size(); ++next) frames.push_back({false, sound[next], offset + static_cast<double>(next) * 1024 / 16000});
    } else {
        // 40 ms of sound before each picture: a tone of 440 Hz as A-law.
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<uint8_t> block(320);
            for (size_t s = 0; s < block.size(); ++s) {
                const double t = static_cast<double>(i) * 0.04 + static_cast<double>(s) / 8000;
                block[s] = test::ALaw(static_cast<int>(8000 * std::sin(2 * 3.14159265358979 * 440 * t)));
            }
            frames.push_back({false, block, offset + static_cast<double>(i) * 0.04});
            frames.push_back({true, pictures[i], offset + static_cast<double>(i) * 0.04,
                              test::IsKey(c.hevc ? "hevc" : "h264", pictures[i])});
        }
    }
    test::WriteAll(argv[3], test::KnownFramingWriter(c).Write(frames));
    return 0;
}
