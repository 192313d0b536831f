// Writes a recording in one of the framings widely sold recorders write
// (the test-side KnownFramingWriter), around the pictures of an Annex-B
// stream (split at its access unit delimiters, 25 a second), with 8000 Hz
// A-law sound (a tone) and one or more cameras interleaved.
//   make_known_framing dhav|start-code-kinds|hxvs VIDEO.h264|VIDEO.hevc OUT.ktr [--cameras N]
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
    for (int i = 4; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--cameras") c.channels = std::atoi(argv[i + 1]);
    const std::vector<std::vector<uint8_t>> pictures = test::PicturesOf(test::ReadAll(video), c.hevc);
    // 40 ms of sound before each picture: a tone of 440 Hz as A-law.
    std::vector<test::RecorderPayload> frames;
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::vector<uint8_t> block(320);
        for (size_t s = 0; s < block.size(); ++s) {
            const double t = static_cast<double>(i) * 0.04 + static_cast<double>(s) / 8000;
            block[s] = test::ALaw(static_cast<int>(8000 * std::sin(2 * 3.14159265358979 * 440 * t)));
        }
        frames.push_back({false, block, static_cast<double>(i) * 0.04});
        frames.push_back({true, pictures[i], static_cast<double>(i) * 0.04, test::IsKey(c.hevc ? "hevc" : "h264", pictures[i])});
    }
    test::WriteAll(argv[3], test::KnownFramingWriter(c).Write(frames));
    return 0;
}
