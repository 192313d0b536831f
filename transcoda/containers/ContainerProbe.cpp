#include "transcoda/containers/ContainerProbe.h"

#include <cstring>

#include "transcoda/containers/ProgramStream.h"
#include "transcoda/containers/TransportStream.h"
#include "transcoda/video/AnnexB.h"

namespace {

constexpr int kTransportSyncs = 16;  // sync bytes in a row, at the stride, to be sure

// The first packet of a transport stream of this stride, or `size`.
size_t FindTransportStream(const uint8_t* data, size_t size, size_t stride) {
    const size_t prefix = stride - TransportStreamDemuxer::kPacketSize;
    size_t from = prefix;
    while (from < size) {
        const void* found = std::memchr(data + from, 0x47, size - from);
        if (found == nullptr) return size;
        const size_t sync = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        const size_t packet = sync - prefix;
        // A short recording may hold fewer packets than the count: all of them must then agree.
        const size_t fit = (size - packet) / stride;
        const int needed = fit >= kTransportSyncs ? kTransportSyncs : static_cast<int>(fit);
        if (needed >= 2 && TransportStreamDemuxer::SyncRepeats(data, size, packet, stride, needed)) return packet;
        from = sync + 1;
    }
    return size;
}

bool IsSystemCodeAt(const uint8_t* data, size_t size, size_t at) {
    return at + 4 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] >= 0xB9;
}

// The first pack header followed by a well-formed packet, or `size`.
size_t FindProgramStream(const uint8_t* data, size_t size) {
    size_t from = 0;
    while (from + 4 <= size) {
        const size_t code = FindStartCode(data, from, size);
        if (code >= size) return size;
        from = code + 1;
        if (code + 4 > size || data[code + 3] != 0xBA) continue;
        const size_t pack = ProgramStreamDemuxer::PackHeaderLength(data + code, size - code);
        if (pack == 0) continue;
        const size_t next = code + pack;
        if (!IsSystemCodeAt(data, size, next)) continue;
        if (data[next + 3] <= 0xBA) return code;  // another pack header, or the end code
        if (next + 6 > size) continue;
        const size_t end = next + 6 + (static_cast<size_t>(data[next + 4]) << 8 | data[next + 5]);
        if (end == size || IsSystemCodeAt(data, size, end)) return code;
    }
    return size;
}

}  // namespace

ContainerGuess GuessContainer(const uint8_t* data, size_t size) {
    ContainerGuess guess;
    size_t best = size;
    for (const size_t stride : {size_t(188), size_t(192)}) {
        const size_t found = FindTransportStream(data, size, stride);
        if (found < best) {
            best = found;
            guess.container = Container::TransportStream;
            guess.offset = found;
            guess.stride = stride;
        }
    }
    const size_t program = FindProgramStream(data, size);
    if (program < best) {
        guess.container = Container::ProgramStream;
        guess.offset = program;
    }
    return guess;
}
