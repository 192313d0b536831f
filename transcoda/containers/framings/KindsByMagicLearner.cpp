// Learns a framing whose kinds of frame each lay out a header of their own
// (the length where the kind puts it, a header of the kind's own size), led
// by the magic every frame opens with: the bytes that stand a short way
// before the first picture's payload recur before every frame, the byte
// after them is the kind, and for each kind a length field lands, frame
// after frame, on the next magic. The chain learner (FramingLearner.cpp)
// follows one length field through every frame and cannot read these.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/io/StartCodes.h"

namespace {

constexpr size_t kLearnWindow = 4u << 20;
constexpr size_t kMagicReach = 64;         // the magic stands this close before a picture's payload
constexpr size_t kMostOccurrences = 200000;
constexpr size_t kFewestFrames = 64;        // frames of the chained kinds for the framing to count
constexpr size_t kFewestOfAKind = 3;
constexpr size_t kLongestLengthAt = 32;     // where in its header a kind's length may stand
constexpr int64_t kLargestAdds = 64;
constexpr size_t kAgreeOutOf = 10, kAgreeAtLeast = 9;
// A recording of many megabits a second holds a few frames a megabyte.
constexpr size_t kQuickLook = 1u << 20, kFewestInQuickLook = 4;
constexpr size_t kSearchSteps = 500000;  // frames checked in all, at most: the probe waits
constexpr size_t kMostMagicsSearched = 6;  // candidates that recur, searched through the whole window
constexpr size_t kKindsWeighed = 32;       // kind values, the commonest, whose lengths are sought

uint64_t ReadField(const uint8_t* at, uint8_t width, bool bigEndian) {
    return HeaderField{true, 0, width, bigEndian}.Read(at);
}

// Every place the magic stands, in order.
std::vector<size_t> Occurrences(const uint8_t* data, size_t size, const uint8_t* magic, size_t magicSize) {
    std::vector<size_t> at;
    if (std::all_of(magic, magic + magicSize, [](uint8_t byte) { return byte == 0; })) return at;  // zeros say nothing
    for (size_t from = NextMagicFrom(data, size, 0, magic, magicSize, 0); from + magicSize <= size && at.size() < kMostOccurrences;
         from = NextMagicFrom(data, size, from + 1, magic, magicSize, 0)) {
        if (std::memcmp(data + from, magic, magicSize) == 0) at.push_back(from);
    }
    return at;
}

struct KindLayout {
    HeaderField length;
    int64_t adds = 0;
};

// A length field of this kind's frames that lands on the next magic, nine frames in ten.
bool FindKindLength(const uint8_t* data, size_t size, const std::vector<size_t>& all, const std::vector<size_t>& ofKind,
                    size_t magicSize, size_t& budget, KindLayout& found) {
    const size_t kindEnd = magicSize + 1;
    // One of `all`: they are every place of the magic up to the last of them.
    const uint8_t* magic = data + all.front();
    auto isMagic = [&](uint64_t at) {
        return at <= all.back() && std::memcmp(data + at, magic, magicSize) == 0;
    };
    for (size_t offset = kindEnd; offset < kLongestLengthAt; ++offset) {
        for (const uint8_t width : {uint8_t(4), uint8_t(2)}) {
            for (const bool bigEndian : {false, true}) {
                const size_t first = ofKind.front();
                if (first + offset + width > size) continue;
                const uint64_t length = ReadField(data + first + offset, width, bigEndian);
                if (length == 0 || length > kMaxRecorderFrame) continue;
                // The constants the first frame allows: the magics a little past its length.
                const auto from = std::lower_bound(all.begin(), all.end(), static_cast<size_t>(first + length));
                for (auto magic = from; magic != all.end() && *magic <= first + length + kLargestAdds; ++magic) {
                    const int64_t adds = static_cast<int64_t>(*magic - first - length);
                    size_t agree = 0, all_ = 0;
                    const size_t allowed = ofKind.size() * (kAgreeOutOf - kAgreeAtLeast) / kAgreeOutOf + 1;
                    for (const size_t at : ofKind) {
                        if (budget == 0 || all_ - agree > allowed) break;  // too many miss already
                        --budget;
                        if (at + offset + width > size) break;
                        const uint64_t value = ReadField(data + at + offset, width, bigEndian);
                        const uint64_t next = at + value + static_cast<uint64_t>(adds);
                        if (next >= size) continue;  // the last frame of the window
                        ++all_;
                        agree += isMagic(next);
                    }
                    if (all_ >= kFewestOfAKind - 1 && agree * kAgreeOutOf >= all_ * kAgreeAtLeast) {
                        found.length = HeaderField{true, static_cast<uint8_t>(offset), width, bigEndian};
                        found.adds = adds;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// How many of a kind's frames begin inside a frame of another kind. `all`:
// every place of the magic, in order.
size_t BeginInside(const uint8_t* data, size_t size, const std::vector<size_t>& all,
                   const std::map<uint8_t, std::vector<size_t>>& kinds, const FramingRow& row, size_t which) {
    // The other kinds' frames, begin and end, in the order they begin.
    const KindRow* others[256] = {};
    for (size_t i = 0; i < row.kindCount; ++i)
        if (i != which) others[row.kinds[i].value & 0xFF] = &row.kinds[i];
    std::vector<std::pair<size_t, size_t>> spans;
    for (const size_t at : all) {
        if (at + row.magicSize >= size) break;
        const KindRow* kind = others[data[at + row.magicSize]];
        if (kind != nullptr && at + kind->length.End() <= size)
            spans.push_back({at, at + static_cast<size_t>(static_cast<int64_t>(kind->length.Read(data + at)) + kind->lengthAdds)});
    }
    std::vector<size_t> reach(spans.size());  // the farthest end of the frames so far
    for (size_t i = 0; i < spans.size(); ++i) reach[i] = std::max(spans[i].second, i > 0 ? reach[i - 1] : 0);
    size_t within = 0;
    for (const size_t at : kinds.at(static_cast<uint8_t>(row.kinds[which].value))) {
        const size_t before = static_cast<size_t>(std::lower_bound(spans.begin(), spans.end(), std::make_pair(at, size_t(0))) - spans.begin());
        within += before > 0 && reach[before - 1] > at;
    }
    return within;
}

// Drops, one at a time and worst first, the kinds whose frames mostly
// begin inside another kind's frame: a start code inside a picture's
// payload, read as a kind of its own, is no frame.
void DropKindsInsideFrames(const uint8_t* data, size_t size, const std::vector<size_t>& all,
                           const std::map<uint8_t, std::vector<size_t>>& kinds, FramingRow& row, size_t& frames, size_t& pictures) {
    for (;;) {
        size_t worst = row.kindCount;
        double worstShare = 0.5;
        for (size_t i = 0; i < row.kindCount; ++i) {
            const double share = static_cast<double>(BeginInside(data, size, all, kinds, row, i)) /
                                 static_cast<double>(kinds.at(static_cast<uint8_t>(row.kinds[i].value)).size());
            if (share > worstShare) {
                worstShare = share;
                worst = i;
            }
        }
        if (worst == row.kindCount) break;
        for (size_t i = worst; i + 1 < row.kindCount; ++i) row.kinds[i] = row.kinds[i + 1];
        --row.kindCount;
    }
    frames = pictures = 0;
    for (size_t i = 0; i < row.kindCount; ++i) {
        const size_t count = kinds.at(static_cast<uint8_t>(row.kinds[i].value)).size();
        frames += count;
        pictures += row.kinds[i].carries == Carries::Picture ? count : 0;
    }
}

}  // namespace

FramingRow LearnFramingByMagic(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit) {
    size = std::min(size, kLearnWindow);
    // The first picture's payload: a start code of a unit that may open a picture, not at the file's start.
    size_t anchor = size;
    for (size_t code = FindStartCode(data, 0, size); code + 3 < size; code = FindStartCode(data, code + 3, size)) {
        if (code >= 4 && isUnit(data + code + 3, size - code - 3)) {
            anchor = code > 0 && data[code - 1] == 0 ? code - 1 : code;
            break;
        }
    }
    // A bare stream from its first byte has no frames to learn.
    const size_t first = FindStartCode(data, 0, size);
    if (anchor == size || (first <= 1 && first + 3 < size && isUnit(data + first + 3, size - first - 3))) return FramingRow();
    // The candidates: the bytes a short way before the payload that recur in
    // the first MB, the most recurring first (a magic stands before
    // every frame; bytes of a header's fields recur less).
    struct Candidate {
        size_t at, size, recurs;
    };
    std::vector<Candidate> candidates;
    std::vector<std::vector<uint8_t>> tried;
    for (size_t back = std::min(anchor, kMagicReach); back >= 3; --back) {
        for (const size_t magicSize : {size_t(4), size_t(3)}) {
            const size_t at = anchor - back;
            if (at + magicSize + 1 > anchor) continue;
            // The same bytes at another distance are the same magic.
            const std::vector<uint8_t> bytes(data + at, data + at + magicSize);
            if (std::find(tried.begin(), tried.end(), bytes) != tried.end()) continue;
            tried.push_back(bytes);
            const size_t recurs = Occurrences(data, std::min(size, kQuickLook), data + at, magicSize).size();
            if (recurs >= kFewestInQuickLook) candidates.push_back({at, magicSize, recurs});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.recurs > b.recurs; });
    if (candidates.size() > kMostMagicsSearched) candidates.resize(kMostMagicsSearched);
    size_t budget = kSearchSteps;
    for (const Candidate& candidate : candidates) {
        {
            const size_t at = candidate.at, magicSize = candidate.size;
            const std::vector<size_t> all = Occurrences(data, size, data + at, magicSize);
            if (all.size() < kFewestFrames) continue;
            // The kind after the magic, and each kind's layout.
            std::map<uint8_t, std::vector<size_t>> kinds;
            for (const size_t each : all) {
                if (each + magicSize < size) kinds[data[each + magicSize]].push_back(each);
            }
            FramingRow row;
            row.hasMagic = true;
            row.magicSize = static_cast<uint8_t>(magicSize);
            std::memcpy(row.magic, data + at, magicSize);
            row.kind = HeaderField{true, static_cast<uint8_t>(magicSize), 1, false};
            size_t frames = 0, pictures = 0;
            // The commonest values only: a framing has a few kinds, a start code's unit types many.
            std::vector<size_t> counts;
            for (const auto& kind : kinds) counts.push_back(kind.second.size());
            std::sort(counts.rbegin(), counts.rend());
            const size_t fewest = std::max(kFewestOfAKind, counts.size() > kKindsWeighed ? counts[kKindsWeighed - 1] : size_t(0));
            for (const auto& kind : kinds) {
                if (kind.second.size() < fewest || row.kindCount == kMostKinds) continue;
                KindLayout layout;
                if (!FindKindLength(data, size, all, kind.second, magicSize, budget, layout)) continue;
                KindRow& out = row.kinds[row.kindCount++];
                out.value = kind.first;
                out.length = layout.length;
                out.lengthAdds = layout.adds;
                // The payload follows the header the length leaves out, or, where
                // it counts the whole frame, the length field.
                const size_t lengthEnd = layout.length.End();
                out.header = static_cast<uint8_t>(layout.adds >= static_cast<int64_t>(lengthEnd) ? layout.adds : lengthEnd);
                size_t begin = 0;
                for (const size_t each : kind.second) {
                    const size_t payload = each + out.header;
                    if (payload + 4 < size && BeginsWithStartCode(data + payload, size - payload)) {
                        const size_t code = data[payload + 2] == 1 ? 3 : 4;
                        begin += isUnit(data + payload + code, size - payload - code);
                    }
                }
                out.carries = begin * kAgreeOutOf >= kind.second.size() * kAgreeAtLeast ? Carries::Picture : Carries::Data;
                frames += kind.second.size();
                pictures += out.carries == Carries::Picture ? kind.second.size() : 0;
                if (out.header > row.header) row.header = out.header;
            }
            // A magic inside another kind's frame is that frame's payload (a start code of its units): no kind.
            DropKindsInsideFrames(data, size, all, kinds, row, frames, pictures);
            if (pictures == 0 || frames < kFewestFrames) continue;
            // Of the kinds that carry no pictures, the commonest is the sound.
            KindRow* sound = nullptr;
            for (size_t i = 0; i < row.kindCount; ++i) {
                KindRow& kind = row.kinds[i];
                if (kind.carries == Carries::Data && (sound == nullptr || kinds[static_cast<uint8_t>(kind.value)].size() >
                                                                           kinds[static_cast<uint8_t>(sound->value)].size()))
                    sound = &kind;
            }
            if (sound != nullptr) sound->carries = Carries::Sound;
            // The first frame: the first magic of a kind the row reads (a start code before it may be a file header's).
            for (const size_t each : all) {
                if (row.KindAt(data + each) == nullptr) continue;
                row.firstFrame = each;
                break;
            }
            row.found = true;
            return row;
        }
    }
    return FramingRow();
}
