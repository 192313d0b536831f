// libFuzzer target: any bytes as a whole recording in a program or transport
// stream. The first byte picks the container the bytes are read as (so every
// demuxer runs on every input, whatever the guess would say; 2: as the
// probe weighs them), the second the size of the blocks it is read in (1
// byte to 64 KiB, odd sizes among them); then the probe and the whole
// conversion run from memory: PES and pack headers, the program stream map,
// PAT / PMT, the sound framers, the timing of pictures and sound, and the
// AVI writer with a tiny RIFF limit. The writer's bytes go to /dev/null.
#include <cstdint>
#include <cstring>

#include "transcoda/pipeline/Pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t choice = data[0];
    const size_t block = (size_t{1} << (data[1] % 17)) + data[1] / 17 * 37;
    data += 2;
    size -= 2;
    RecordingFormat format;
    // Only the probe's own choice guesses; the others read from the start, no recorder's framing.
    if (choice % 3 == 2) format.container = GuessRecordingContainer(data, size);
    if (choice % 3 == 0) format.container.container = Container::ProgramStream;
    if (choice % 3 == 1) {
        format.container.container = Container::TransportStream;
        format.container.stride = (choice & 4) != 0 ? 192u : (choice & 8) != 0 ? 204u : 188u;
    }
    if (!ProbeBytes(data, size, true, format)) return 0;
    size_t at = 0;
    OutputFile file(4096);
    if (!file.Create("/dev/null")) return 0;
    ConversionOptions small;
    small.riffLimit = 4096;
    ConvertBlocks(
        [&](uint8_t* buffer, size_t room) -> int64_t {
            const size_t n = std::min(std::min(room, block), size - at);
            std::memcpy(buffer, data + at, n);
            at += n;
            return static_cast<int64_t>(n);
        },
        size, file, format, small);
    return 0;
}
