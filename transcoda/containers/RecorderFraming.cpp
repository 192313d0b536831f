#include "transcoda/containers/RecorderFraming.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "transcoda/video/AnnexB.h"

namespace {

constexpr size_t kLongestHeader = 256;
constexpr size_t kFewestPictures = 8;
constexpr size_t kPicturesLookedAt = 200;

// Units that begin access units: delimiters, or in a stream without them a
// sequence (H.264) or video (H.265) parameter set, before keyframes.
bool IsDelimiter(uint8_t header) { return (header & 0x80) == 0 && ((header & 0x1F) == 9 || ((header >> 1) & 0x3F) == 35); }
bool IsFirstParameterSet(uint8_t header) {
    return (header & 0x80) == 0 && ((header & 0x1F) == 7 || ((header >> 1) & 0x3F) == 32);
}

}  // namespace

RecorderFraming FindRecorderFraming(const uint8_t* data, size_t size) {
    RecorderFraming framing;
    // Where each access unit begins: its start code's first byte.
    std::vector<size_t> delimiters, parameterSets;
    for (size_t at = FindStartCode(data, 0, size); at + 3 < size; at = FindStartCode(data, at + 3, size)) {
        const size_t start = at > 0 && data[at - 1] == 0 ? at - 1 : at;
        if (IsDelimiter(data[at + 3]) && delimiters.size() < kPicturesLookedAt) delimiters.push_back(start);
        if (IsFirstParameterSet(data[at + 3]) && parameterSets.size() < kPicturesLookedAt) parameterSets.push_back(start);
        if (delimiters.size() == kPicturesLookedAt) break;
    }
    const std::vector<size_t>& starts = delimiters.size() >= kFewestPictures ? delimiters : parameterSets;
    if (starts.size() < kFewestPictures) return framing;
        // The four bytes that stand at one distance before the most pictures.
    std::map<std::pair<uint32_t, size_t>, size_t> seen;
    for (const size_t start : starts) {
        for (size_t distance = 8; distance <= kLongestHeader && distance <= start; ++distance) {
            const uint8_t* p = data + start - distance;
            if (p[0] == 0 && p[1] == 0) continue;  // zero bytes say nothing
            uint32_t word;
            std::memcpy(&word, p, 4);
            ++seen[{word, distance}];
        }
    }
    size_t best = 0;
    uint32_t magic = 0;
    for (const auto& candidate : seen) {
        // On a tie, the farthest: where the header begins (its magic); the
        // constant bytes after it say less.
        const bool farther = candidate.second == best && candidate.first.second > framing.length;
        if (candidate.second < best || (candidate.second == best && !farther)) continue;
        best = candidate.second;
        magic = candidate.first.first;
        framing.length = candidate.first.second;
    }
    std::memcpy(framing.magic, &magic, 4);
    // Before nearly every picture (a header's own bytes may look like a
    // delimiter now and then), and before the first one: a still scene, the
    // same picture over and over, repeats its own bytes, but not before the
    // first picture, nor before its keyframes.
    const size_t first = starts.front();
    const bool beforeFirst = framing.length <= first && std::memcmp(data + first - framing.length, &magic, 4) == 0;
    framing.found = beforeFirst && best * 20 >= starts.size() * 19;
    return framing;
}
