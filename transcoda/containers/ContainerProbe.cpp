#include "transcoda/containers/ContainerProbe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "transcoda/containers/ProgramStream.h"
#include "transcoda/containers/TransportStream.h"
#include "transcoda/containers/framings/FramingWeight.h"
#include "transcoda/containers/framings/KnownFramings.h"
#include "transcoda/containers/framings/learning/LearnFraming.h"
#include "transcoda/io/StartCodes.h"

namespace {

constexpr int kTransportSyncs = 16;  // sync bytes in a row, at the stride, to be sure
constexpr int kFewestPackets = 4;    // a shorter tail of sync bytes is chance, not a stream

constexpr size_t kStrides[] = {188, 192, 204};
constexpr size_t kStrideCount = sizeof kStrides / sizeof kStrides[0];
constexpr size_t kWeighedWindow = 4u << 20;  // the bytes every framing's reading is weighed over
// A known row that explains all but this share of the bytes leaves the
// learners nothing to explain better.
constexpr size_t kUnexplainedShare = 100;
constexpr size_t kNewerLearnerMargin = 100;  // a hundredth

// Whether a transport stream of this stride begins with the packet whose
// sync byte is at `sync` (another stands a packet on).
bool TransportStreamAt(const uint8_t* data, size_t size, size_t sync, size_t stride) {
    const size_t prefix = TransportStreamDemuxer::SyncOffset(stride);
    if (sync < prefix || sync + stride >= size || data[sync + stride] != 0x47) return false;
    const size_t packet = sync - prefix;
    // A short recording may hold fewer packets than the count: all of them must then agree.
    const size_t fit = (size - packet) / stride;
    const int needed = fit >= kTransportSyncs ? kTransportSyncs : static_cast<int>(fit);
    return needed >= kFewestPackets && TransportStreamDemuxer::SyncRepeats(data, size, packet, stride, needed);
}

// The first packet of a transport stream of each stride (`size` where none),
// found in one pass over the bytes: a sync byte with another a packet on (a
// lone 0x47 stands every 256 bytes by chance), then its repeats.
void FindTransportStreams(const uint8_t* data, size_t size, size_t (&first)[kStrideCount]) {
    size_t looked[kStrideCount];  // the strides not found yet
    size_t looking = 0;
    for (size_t k = 0; k < kStrideCount; ++k) {
        first[k] = size;
        looked[looking++] = kStrides[k];
    }
    for (size_t from = 0; looking > 0 && from < size;) {
        const size_t sync = FindRepeatedByte(data, from, size, 0x47, looked, looking);
        if (sync >= size) return;
        looking = 0;
        for (size_t k = 0; k < kStrideCount; ++k) {
            if (first[k] < size) continue;
            if (TransportStreamAt(data, size, sync, kStrides[k])) {
                first[k] = sync - TransportStreamDemuxer::SyncOffset(kStrides[k]);
            } else {
                looked[looking++] = kStrides[k];
            }
        }
        from = sync + 1;
    }
}

bool IsSystemCodeAt(const uint8_t* data, size_t size, size_t at) {
    return at + 4 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] >= 0xB9;
}

// The first pack header from `from` followed by a well-formed packet, or `size`.
size_t FindProgramStream(const uint8_t* data, size_t size, const StartCodeList& codes, size_t from = 0) {
    static const uint8_t kPackStart[] = {0, 0, 1, 0xBA};
    while (from + 4 <= size) {
        const size_t code = codes.Find(from, kPackStart, sizeof kPackStart);
        if (code >= size) return size;
        from = code + 1;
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

// The first packet at or after `from` whose sync byte repeats at the stride,
// or `size`.
size_t NextTransportPacket(const uint8_t* data, size_t size, size_t from, size_t stride) {
    for (size_t sync = from + TransportStreamDemuxer::SyncOffset(stride); sync < size; ++sync) {
        const void* hit = std::memchr(data + sync, 0x47, size - sync);
        if (hit == nullptr) break;
        sync = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (TransportStreamAt(data, size, sync, stride)) return sync - TransportStreamDemuxer::SyncOffset(stride);
    }
    return size;
}

// What a container explains is counted on both sides of damage: a zeroed or
// garbled stretch (a bad sector) breaks the chain of packets, and the count
// walks on from where the container's sync pattern repeats again, so that a
// few KiB lost early never leave a container explaining less than its bare
// payload does.

// Bytes from `at` that transport packets of this stride explain.
size_t TransportExplains(const uint8_t* data, size_t size, size_t at, size_t stride) {
    const size_t prefix = TransportStreamDemuxer::SyncOffset(stride);
    size_t explained = 0;
    while (at < size) {
        size_t end = at;
        while (end + prefix < size && data[end + prefix] == 0x47) end = std::min(end + stride, size);
        explained += end - at;
        at = NextTransportPacket(data, size, end + (end == at), stride);
    }
    return explained;
}

// Bytes from `at` that program stream packets (packs, system packets, PES)
// chained end to start explain.
size_t ProgramExplains(const uint8_t* data, size_t size, size_t at, const StartCodeList& codes) {
    size_t explained = 0;
    while (at < size) {
        size_t end = at;
        while (IsSystemCodeAt(data, size, end)) {
            size_t length = 4;  // the end code
            if (data[end + 3] == 0xBA) {
                length = ProgramStreamDemuxer::PackHeaderLength(data + end, size - end);
                if (length == 0) break;
            } else if (data[end + 3] != 0xB9) {
                if (end + 6 > size) break;
                length = 6 + (static_cast<size_t>(data[end + 4]) << 8 | data[end + 5]);
            }
            end = std::min(end + length, size);
        }
        explained += end - at;
        at = FindProgramStream(data, size, codes, end + (end == at));
    }
    return explained;
}

// The reading of the learners' proposals that explains the most as media
// that parses, weighed on the one scale; a proposal must explain more than
// `known`, where given (a known row wins a tie). Not found where none does.
FramingRow BestLearnt(const uint8_t* data, size_t size, BareStreamReader& bare, bool whole, const FramingRow* known) {
    const auto isUnit = [&](const uint8_t* unit, size_t unitSize) { return bare.MayOpenPicture(unit, unitSize); };
    const size_t window = std::min(size, kWeighedWindow);
    FramingRow best;
    size_t bestWeight = known != nullptr ? WeighFraming(*known, data, window, isUnit) : 0;
    const auto weigh = [&](const FramingRow& row) {
        const size_t weight = WeighFraming(row, data, window, isUnit);
        if (weight > bestWeight) bestWeight = weight, best = row;
    };
    weigh(LearnFramingRow(data, size, isUnit));
    weigh(LearnFramingByMagic(data, size, isUnit));
    // The learner from the media out is the newest: where the older
    // learners read the bytes, it must explain clearly more to win (and
    // where they leave next to nothing, it is not asked).
    if (bestWeight + window / kUnexplainedShare >= window) return best;
    bestWeight += bestWeight / kNewerLearnerMargin;
    weigh(LearnFramingFromMedia(data, size, bare, whole));
    return best;
}

}  // namespace

ContainerGuess GuessContainer(const uint8_t* data, size_t size, BareStreamReader& bare, const FramingChoice& choice, bool whole) {
    using Mode = FramingChoice::Mode;
    if (choice.mode == Mode::Named) {
        ContainerGuess named;
        named.framing = ReadByFraming(*choice.named, data, size).row;
        if (named.framing.found) named.container = Container::RecorderFrames;
        return named;
    }
    // Every candidate is weighed by how much of the bytes it explains: a
    // transport stream of 188 or 192-byte packets and a program stream from
    // where their sync patterns first repeat (a recorder's header skipped),
    // and a bare Annex-B stream. A container wins unless the bare stream
    // explains more than twice as much: a handful of sync bytes by chance in
    // a bare stream never outweighs units that parse from the start, while a
    // container's payload, read as Annex-B, explains no more than it does.
    ContainerGuess container;
    size_t containerExplains = 0;
    const StartCodeList codes(data, size);  // several candidates look for start codes
    size_t firstPackets[kStrideCount];
    FindTransportStreams(data, size, firstPackets);
    for (size_t k = 0; k < kStrideCount; ++k) {
        const size_t stride = kStrides[k], found = firstPackets[k];
        if (found >= size) continue;
        const size_t explains = TransportExplains(data, size, found, stride);
        if (explains > containerExplains) {
            containerExplains = explains;
            container.container = Container::TransportStream;
            container.offset = found;
            container.stride = stride;
        }
    }
    const size_t program = FindProgramStream(data, size, codes);
    if (program < size) {
        const size_t explains = ProgramExplains(data, size, program, codes);
        if (explains > containerExplains) {
            containerExplains = explains;
            container.container = Container::ProgramStream;
            container.offset = program;
            container.stride = 188;
        }
    }
    // A known framing explains its frames whole, headers and all: where it
    // explains more than a container, its reading wins (a bare stream's
    // reading of the same bytes keeps the headers inside the video).
    if (choice.mode == Mode::Probe && containerExplains < size) {  // none explains more than every byte
        const FramingReading known = ReadByKnownFramings(data, size, &codes);
        if (known.row.found && known.explains > containerExplains) {
            ContainerGuess framed;
            framed.container = Container::RecorderFrames;
            framed.framing = known.row;
            if (known.explains + size / kUnexplainedShare < size) {
                // What the known row leaves, a learnt one may explain.
                const FramingRow learnt = BestLearnt(data, size, bare, whole, &known.row);
                if (learnt.found) framed.framing = learnt;
            }
            return framed;
        }
    }
    if (choice.mode != Mode::None && (containerExplains == 0 || bare.Explains(data, size) > 2 * containerExplains)) {
        // Frames chained by their lengths explain all the bytes they cover;
        // without them, perhaps a header before every picture.
        ContainerGuess stream;
        stream.framing = BestLearnt(data, size, bare, whole, nullptr);
        if (stream.framing.found) {
            stream.container = Container::RecorderFrames;
            return stream;
        }
        stream.pictureHeaders = FindPictureHeaders(data, size, bare, codes);
        return stream;
    }
    return container;
}
