#include "transcoda/containers/framings/learning/MagicFrames.h"

#include <cstring>
#include <set>

#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/containers/framings/learning/LearningLimits.h"
#include "transcoda/io/StartCodes.h"

namespace learning {

namespace {

constexpr size_t kPicturesTried = 12;    // units whose bytes before them are tried as a magic
constexpr size_t kMostOccurrences = 1u << 16;
constexpr uint8_t kMagicSizes[] = {4, 3};
constexpr size_t kFewestSizes = 3;

// The frames a magic of `size` bytes, `distance` before a payload, cuts the bytes into.
FollowedChain Cut(const MediaMap& media, const uint8_t* magic, uint8_t size, size_t distance) {
    const uint8_t* data = media.Data();
    const size_t bytes = media.Size();
    FollowedChain chain;
    chain.chain.toPayload = static_cast<uint8_t>(distance);
    chain.chain.width = size;
    std::vector<size_t> places;
    for (size_t at = FindBytes(data, 0, bytes, magic, size); at < bytes && places.size() < kMostOccurrences;
         at = FindBytes(data, at + 1, bytes, magic, size))
        places.push_back(at);
    for (size_t i = 0; i + 1 < places.size(); ++i) {
        ChainFrame frame{places[i], places[i + 1], -1, false};
        const size_t payload = places[i] + distance;
        if (payload >= frame.next) continue;
        if (media.UnitAt(payload)) {
            frame.extension = 0;
        } else {
            const size_t last = std::min(payload + kLongestExtension, frame.next - 1);
            const size_t unit = media.NextUnitAfter(payload, last + 1);
            if (unit <= last) frame.extension = static_cast<int>(unit - payload);
        }
        if (frame.extension >= 0) ++chain.pictures;
        if (chain.frames.size() < kFramesStudied) chain.frames.push_back(frame);
    }
    return chain;
}

// A magic that cuts frames holds no zero (zeros are the media's: start
// codes, a unit's last bytes before the next one's code) and is not one
// byte repeated (a run of filler).
bool Plain(const uint8_t* magic, size_t size) {
    bool varied = false;
    for (size_t i = 0; i < size; ++i) {
        if (magic[i] == 0) return false;
        varied = varied || magic[i] != magic[0];
    }
    return varied;
}

}  // namespace

FollowedChain BestMagicChain(const MediaMap& media) {
    FollowedChain best;
    const uint8_t* data = media.Data();
    const std::vector<uint32_t>& codes = media.Codes();
    for (size_t n = 0; n < codes.size() && n < kPicturesTried; ++n) {
        const size_t payload = codes[n] > 0 && data[codes[n] - 1] == 0 ? codes[n] - 1 : codes[n];
        for (const uint8_t size : kMagicSizes) {
            for (size_t distance = size; distance <= kFurthestField && distance <= payload; ++distance) {
                const uint8_t* magic = data + payload - distance;
                if (!Plain(magic, size) || media.NextUnitAfter(payload - distance, payload) < payload) continue;
                FollowedChain chain = Cut(media, magic, size, distance);
                // Every frame a magic cuts is a frame: one inside a payload would cut a picture.
                if (chain.pictures > best.pictures) best = std::move(chain);
            }
        }
    }
    // A magic before nearly every picture: bytes that recur before some of
    // a bare stream's units by chance do not. Pictures are told by their
    // delimiters; without them nothing here says how many there are.
    // A recording's frames differ in size: one unit repeated is no framing.
    std::set<size_t> sizes;
    for (const ChainFrame& frame : best.frames)
        if (sizes.size() < kFewestSizes) sizes.insert(frame.next - frame.field);
    best.found = best.pictures >= kFewestPictures && media.Delimiters() >= kFewestPictures && sizes.size() >= kFewestSizes &&
                 static_cast<double>(best.pictures) >= kMostFrames * static_cast<double>(media.Delimiters());
    return best;
}

}  // namespace learning
