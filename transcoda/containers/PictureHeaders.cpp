#include "transcoda/containers/PictureHeaders.h"

#include <cstring>
#include <vector>

#include "transcoda/io/StartCodes.h"

namespace {

constexpr size_t kLongestPictureHeader = 256;
constexpr size_t kFewestPictures = 8;
constexpr size_t kPicturesLookedAt = 200;

}  // namespace

PictureHeaders FindPictureHeaders(const uint8_t* data, size_t size, BareStreamReader& units, const StartCodeList& codes) {
    PictureHeaders framing;
    // Where each access unit begins: its start code's first byte.
    std::vector<size_t> delimiters, parameterSets;
    for (size_t at = codes.Next(0); at + 3 < size; at = codes.Next(at + 3)) {
        const size_t start = at > 0 && data[at - 1] == 0 ? at - 1 : at;
        if (units.IsDelimiter(data[at + 3]) && delimiters.size() < kPicturesLookedAt) delimiters.push_back(start);
        if (units.IsFirstParameterSet(data[at + 3]) && parameterSets.size() < kPicturesLookedAt) parameterSets.push_back(start);
        if (delimiters.size() == kPicturesLookedAt) break;
    }
    const std::vector<size_t>& starts = delimiters.size() >= kFewestPictures ? delimiters : parameterSets;
    if (starts.size() < kFewestPictures) return framing;
    // The header stands before the first picture too (a still scene, the
    // same picture over and over, repeats its own bytes before its pictures,
    // but not before the first one, nor before its keyframes): each four
    // bytes before the first picture is a candidate, counted before every
    // picture at the same distance. The most common wins; on a tie the
    // farthest, where the header begins (its magic): the constant bytes
    // after it say less.
    const size_t first = starts.front();
    size_t best = 0;
    for (size_t distance = 8; distance <= kLongestPictureHeader && distance <= first; ++distance) {
        const uint8_t* word = data + first - distance;
        if (word[0] == 0 && word[1] == 0) continue;  // zero bytes say nothing
        size_t count = 0;
        for (const size_t start : starts) count += distance <= start && std::memcmp(data + start - distance, word, 4) == 0;
        if (count < best) continue;
        best = count;
        std::memcpy(framing.magic, word, 4);
        framing.length = distance;
    }
    // Before nearly every picture: a header's own bytes may look like a
    // delimiter now and then.
    framing.found = best * 20 >= starts.size() * 19;
    return framing;
}
