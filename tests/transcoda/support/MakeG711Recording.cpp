// Writes a recording as surveillance recorders do and ffmpeg's muxers do
// not: a program stream with G.711 sound (stream type 0x90 A-law / 0x91
// mu-law in its map), from a video stream and raw G.711 that ffmpeg made.
// Used by the sample folder and the end-to-end tests.
//   make_g711_recording VIDEO.es h264|hevc SOUND.raw alaw|mulaw OUT.ktr [HEADER_BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/transcoda/support/ConversionSupport.h"
#include "tests/transcoda/support/ProgramStreamWriter.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s VIDEO.es h264|hevc SOUND.raw alaw|mulaw OUT.ktr [HEADER_BYTES]\n", argv[0]);
        return 2;
    }
    const bool hevc = std::string(argv[2]) == "hevc";
    const bool alaw = std::string(argv[4]) == "alaw";
    fixture::ProgramStreamInput in{test::ReadAll(argv[1]), static_cast<uint8_t>(hevc ? 0x24 : 0x1B), hevc, 3600,
                                   test::ReadAll(argv[3]), static_cast<uint8_t>(alaw ? 0x90 : 0x91), 0, 320};
    if (in.video.empty() || in.sound.empty()) {
        std::fprintf(stderr, "empty input\n");
        return 1;
    }
    std::vector<uint8_t> out(argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 0, 0xA5);  // a recorder's header
    const std::vector<uint8_t> stream = fixture::WriteProgramStream(in);
    out.insert(out.end(), stream.begin(), stream.end());
    test::WriteAll(argv[5], out);
    return 0;
}
