#include "transcoda/containers/framings/learning/LengthChain.h"

#include <algorithm>

#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/containers/framings/learning/LearningLimits.h"

namespace learning {

namespace {

constexpr uint8_t kWidths[] = {2, 3, 4};
constexpr uint8_t kUnits[] = {1, 4};
constexpr size_t kAddsSpan = static_cast<size_t>(kMostAdds - kLeastAdds + 1);
constexpr size_t kFieldDistances = kFurthestField + 1;
// Bytes from the first unit a candidate is weighed over before the best is followed whole.
constexpr size_t kProbeSpan = 384u << 10;

// A recording's frames differ in size: a field that reads one length for
// every frame it votes from is a constant, not a length.
constexpr uint8_t kFewestLengths = 3;
// Frames a chain may pass through from one picture to the next (sound
// blocks and data between them).
constexpr size_t kStepsToAPicture = 4;

// The votes for one chain, and whether they came from several lengths.
struct Vote {
    uint16_t count = 0;
    uint8_t distinct = 0;
    uint32_t lengths[2] = {};

    void Add(uint64_t length) {
        if (count < UINT16_MAX) ++count;
        if (distinct >= kFewestLengths) return;
        const uint32_t value = static_cast<uint32_t>(length);
        for (uint8_t i = 0; i < distinct; ++i)
            if (lengths[i] == value) return;
        if (distinct < 2) lengths[distinct] = value;
        ++distinct;
    }
};

size_t VoteIndex(size_t distance, size_t width, bool bigEndian, size_t unit, int64_t adds) {
    return (((distance * 3 + width) * 2 + bigEndian) * 2 + unit) * kAddsSpan + static_cast<size_t>(adds - kLeastAdds);
}

// The places a payload may begin at a unit whose three-byte code is at `code`.
size_t PayloadStarts(const uint8_t* data, size_t code, size_t (&starts)[2]) {
    starts[0] = code;
    if (code > 0 && data[code - 1] == 0) {
        starts[1] = code - 1;
        return 2;
    }
    return 1;
}

struct Weight {
    size_t pictures = 0, bytes = 0;
    bool operator<(const Weight& other) const {
        return pictures != other.pictures ? pictures < other.pictures : bytes < other.bytes;
    }
};

Weight Weigh(const std::vector<ChainFrame>& frames) {
    Weight weight;
    for (const ChainFrame& frame : frames) {
        if (frame.extension >= 0) ++weight.pictures;
        weight.bytes += frame.next - frame.field;
    }
    return weight;
}

// Pictures among the next few frames from the field at `field`.
size_t PicturesAhead(const MediaMap& media, const LengthChain& chain, size_t field) {
    size_t pictures = 0;
    for (const ChainFrame& frame : FollowChain(media, chain, field, kLookAhead))
        if (frame.extension >= 0) ++pictures;
    return pictures;
}

// Whether the chain from the frame at `field`, going on at `next`, lands
// on a picture within a few frames.
bool ReachesPicture(const MediaMap& media, const LengthChain& chain, size_t field, int64_t next) {
    const size_t size = media.Size();
    for (size_t step = 0; step < kStepsToAPicture; ++step) {
        // A frame reaches past where its payload begins.
        if (next <= static_cast<int64_t>(field + chain.toPayload) || next + chain.toPayload >= static_cast<int64_t>(size)) return false;
        field = static_cast<size_t>(next);
        if (media.UnitAt(field + chain.toPayload)) return true;
        const uint64_t bytes = chain.Read(media.Data() + field) * chain.unit;
        if (bytes > kMaxRecorderFrame) return false;
        next = static_cast<int64_t>(field + bytes) + chain.adds;
    }
    return false;
}

}  // namespace

uint64_t LengthChain::Read(const uint8_t* field) const {
    uint64_t value = 0;
    for (uint8_t i = 0; i < width; ++i) value = value << 8 | field[bigEndian ? i : width - 1 - i];
    return value;
}

std::vector<LengthChain> VoteLengthChains(const MediaMap& media) {
    const uint8_t* data = media.Data();
    const size_t size = media.Size();
    const std::vector<uint32_t>& codes = media.Codes();
    std::vector<Vote> votes(kFieldDistances * 3 * 2 * 2 * kAddsSpan);
    const size_t anchors = std::min(codes.size(), kAnchorsVoting);
    for (size_t n = 0; n < anchors; ++n) {
        size_t starts[2];
        const size_t count = PayloadStarts(data, codes[n], starts);
        for (size_t k = 0; k < count; ++k) {
            const size_t payload = starts[k];
            for (size_t distance = 2; distance <= kFurthestField && distance <= payload; ++distance) {
                const size_t field = payload - distance;
                // No unit of the video stands between the field and the
                // payload: the payload begins at the header's first unit.
                const bool unitBefore = media.NextUnitAfter(field, payload) < payload;
                for (size_t wi = 0; wi < 3 && !unitBefore; ++wi) {
                    LengthChain chain;
                    chain.width = kWidths[wi];
                    if (chain.width > distance) continue;
                    for (int order = 0; order < 2; ++order) {
                        chain.bigEndian = order == 1;
                        const uint64_t length = chain.Read(data + field);
                        for (size_t ui = 0; ui < 2; ++ui) {
                            chain.unit = kUnits[ui];
                            const uint64_t bytes = length * chain.unit;
                            if (bytes > kMaxRecorderFrame || field + bytes >= size) continue;
                            // What the frame adds, for each value it may take: the
                            // chain goes on through frames without a picture (sound,
                            // data) to the first that holds one.
                            for (int64_t adds = kLeastAdds; adds <= kMostAdds; ++adds) {
                                chain.adds = adds;
                                chain.toPayload = static_cast<uint8_t>(distance);
                                if (ReachesPicture(media, chain, field, static_cast<int64_t>(field + bytes) + adds))
                                    votes[VoteIndex(distance, wi, chain.bigEndian, ui, adds)].Add(length);
                            }
                        }
                    }
                }
            }
        }
    }
    std::vector<LengthChain> chains;
    for (size_t distance = 2; distance < kFieldDistances; ++distance)
        for (size_t wi = 0; wi < 3; ++wi)
            for (int order = 0; order < 2; ++order)
                for (size_t ui = 0; ui < 2; ++ui)
                    for (int64_t adds = kLeastAdds; adds <= kMostAdds; ++adds) {
                        const Vote& vote = votes[VoteIndex(distance, wi, order == 1, ui, adds)];
                        if (vote.count < 2 || vote.distinct < kFewestLengths) continue;
                        LengthChain chain;
                        chain.toPayload = static_cast<uint8_t>(distance);
                        chain.width = kWidths[wi];
                        chain.bigEndian = order == 1;
                        chain.unit = kUnits[ui];
                        chain.adds = adds;
                        chain.votes = vote.count;
                        chains.push_back(chain);
                    }
    // The most votes first; of a tie, the wider field (a narrower one reads
    // the same small lengths but not a large picture's), then the payload
    // that begins sooner (a delimiter and the slice after it both open
    // units: the payload begins at the first).
    std::sort(chains.begin(), chains.end(), [](const LengthChain& a, const LengthChain& b) {
        if (a.votes != b.votes) return a.votes > b.votes;
        return a.width != b.width ? a.width > b.width : a.toPayload < b.toPayload;
    });
    if (chains.size() > kChainsFollowed) chains.resize(kChainsFollowed);
    return chains;
}

std::vector<ChainFrame> FollowChain(const MediaMap& media, const LengthChain& chain, size_t field, size_t limit, size_t until) {
    const uint8_t* data = media.Data();
    const size_t size = media.Size();
    std::vector<ChainFrame> frames;
    size_t others = 0;
    while (frames.size() < limit && field < until && field + chain.toPayload < size) {
        const uint64_t bytes = chain.Read(data + field) * chain.unit;
        if (bytes > kMaxRecorderFrame) break;
        const int64_t next = static_cast<int64_t>(field + bytes) + chain.adds;
        if (next <= static_cast<int64_t>(field)) break;
        const size_t payload = field + chain.toPayload;
        // A frame reaches past where its payload begins.
        if (static_cast<size_t>(next) <= payload) break;
        ChainFrame frame{field, static_cast<size_t>(next), -1, false};
        if (media.UnitAt(payload)) {
            frame.extension = 0;
        } else {
            // The extension's picture lies inside the frame.
            const size_t last = std::min(payload + kLongestExtension, frame.next - 1);
            const size_t unit = media.NextUnitAfter(payload, last + 1);
            if (unit <= last) frame.extension = static_cast<int>(unit - payload);
        }
        // An extension the length does not count makes the frame that much longer.
        if (frame.extension > 0 && frame.next + frame.extension < size && limit > kLookAhead &&
            PicturesAhead(media, chain, frame.next + frame.extension) > PicturesAhead(media, chain, frame.next)) {
            frame.next += frame.extension;
            frame.extensionAdded = true;
        }
        if (frame.next > size) break;
        frames.push_back(frame);
        others = frame.extension < 0 ? others + 1 : 0;
        if (others > kMostOthersInARow) break;
        field = frame.next;
    }
    while (!frames.empty() && frames.back().extension < 0) frames.pop_back();
    return frames;
}

FollowedChain BestChain(const MediaMap& media) {
    FollowedChain best;
    Weight bestWeight;
    const std::vector<uint32_t>& codes = media.Codes();
    size_t bestStart = 0;
    if (codes.empty()) return best;
    const size_t probeEnd = codes.front() + kProbeSpan;
    size_t followed = 0;  // frames followed in all: the probe's thread waits for the search
    for (const LengthChain& chain : VoteLengthChains(media)) {
        for (size_t n = 0; n < codes.size() && n < kStartsTried; ++n) {
            size_t starts[2];
            const size_t count = PayloadStarts(media.Data(), codes[n], starts);
            // The first picture may carry an extension before its payload.
            for (size_t k = 0; k < count; ++k) for (size_t extension = 0; extension <= kLongestExtension; ++extension) {
                if (starts[k] < chain.toPayload + extension) break;
                const size_t field = starts[k] - chain.toPayload - extension;
                if (extension > 0 && media.NextUnitAfter(field + chain.toPayload, starts[k] + 1) != starts[k]) continue;
                if (followed >= kFramesFollowedInAll) break;
                const std::vector<ChainFrame> first = FollowChain(media, chain, field, 3);
                followed += first.size();
                if (Weigh(first).pictures < 2) continue;
                const std::vector<ChainFrame> frames = FollowChain(media, chain, field, kFramesStudied, probeEnd);
                followed += frames.size();
                const Weight weight = Weigh(frames);
                if (bestWeight < weight) {
                    bestWeight = weight;
                    best.chain = chain;
                    bestStart = field;
                }
            }
        }
    }
    if (bestWeight.pictures == 0) return best;
    best.frames = FollowChain(media, best.chain, bestStart, kFramesStudied);
    best.pictures = Weigh(best.frames).pictures;
    best.found = best.pictures >= kFewestPictures || (best.pictures >= 2 && best.frames.back().next + kLongestRun >= media.Size());
    return best;
}

}  // namespace learning
