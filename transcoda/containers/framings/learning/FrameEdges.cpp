#include "transcoda/containers/framings/learning/FrameEdges.h"

#include <algorithm>
#include <map>
#include <set>

#include "transcoda/containers/framings/learning/LearningLimits.h"

namespace learning {

namespace {

constexpr size_t kAdtsHeader = 7;
constexpr size_t kFewestEvidence = 3;  // media ends that agree, to be believed

// The most common of the values, and how often it stands.
template <class T>
std::pair<T, size_t> Commonest(const std::vector<T>& values) {
    std::map<T, size_t> counts;
    for (const T& value : values) ++counts[value];
    std::pair<T, size_t> best{T(), 0};
    for (const auto& count : counts)
        if (count.second > best.second) best = count;
    return best;
}

uint64_t ReadWidth(const uint8_t* at, size_t width, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | at[bigEndian ? i : width - 1 - i];
    return value;
}

// The frames whose payload is a picture, followed by another frame within the bytes.
std::vector<const ChainFrame*> PictureFrames(const FollowedChain& chain, size_t size) {
    std::vector<const ChainFrame*> pictures;
    for (const ChainFrame& frame : chain.frames)
        if (frame.extension >= 0 && frame.next < size) pictures.push_back(&frame);
    return pictures;
}

// The furthest column back from the next field that a recorder's bytes fill.
size_t RunByColumns(const MediaMap& media, const FollowedChain& chain) {
    const uint8_t* data = media.Data();
    const std::vector<const ChainFrame*> pictures = PictureFrames(chain, media.Size());
    if (pictures.size() < 2 * kMostKindValues) return 0;
    size_t shortest = SIZE_MAX;  // a run never reaches back into a payload's start
    for (const ChainFrame* frame : pictures)
        shortest = std::min(shortest, frame->next - (frame->field + chain.chain.toPayload + frame->extension));
    const size_t longest = std::min(kLongestRun, shortest > 1 ? shortest - 1 : 0);
    std::vector<bool> recorder(longest + 1, false);
    const size_t n = pictures.size();
    for (size_t back = 1; back <= longest; ++back) {
        std::vector<uint8_t> column;
        for (const ChainFrame* frame : pictures) column.push_back(data[frame->next - back]);
        const size_t distinct = std::set<uint8_t>(column.begin(), column.end()).size();
        recorder[back] = Commonest(column).second >= kMostFrames * n || distinct <= kMostKindValues;
    }
    // Fields of several bytes whose low bytes change from frame to frame: a
    // length of the frame before, or a count or clock that grows.
    for (size_t width : {2, 4, 8}) {
        for (size_t back = width; back <= longest; ++back) {
            for (int order = 0; order < 2; ++order) {
                std::vector<int64_t> offsets;
                size_t growing = 0;
                uint64_t last = 0;
                for (size_t k = 0; k < n; ++k) {
                    const uint64_t value = ReadWidth(data + pictures[k]->next - back, width, order == 1);
                    offsets.push_back(static_cast<int64_t>(value) - static_cast<int64_t>(pictures[k]->next - pictures[k]->field));
                    if (k > 0 && value > last && value - last < (1ull << (width * 4))) ++growing;
                    last = value;
                }
                const bool lengthLike = width <= 4 && Commonest(offsets).second >= kMostFrames * n;
                if (lengthLike || growing >= kMostFrames * (n - 1))
                    for (size_t i = 0; i < width; ++i) recorder[back - i] = true;
            }
        }
    }
    for (size_t back = longest; back > 0; --back)
        if (recorder[back]) return back;
    return 0;
}

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

constexpr size_t kFramesChecked = 64;  // pictures a trailer's fields are checked against

// How much of the run the trailer after each payload takes: up to a field
// that reads the frame's or the payload's length, and a CRC-32 of the
// payload after it; 0 where none reads so.
size_t TrailerIn(const MediaMap& media, const FollowedChain& chain, size_t run) {
    const uint8_t* data = media.Data();
    std::vector<const ChainFrame*> pictures;
    for (const ChainFrame* frame : PictureFrames(chain, media.Size()))
        if (frame->extension == 0 && pictures.size() < kFramesChecked) pictures.push_back(frame);
    if (pictures.size() < kFewestEvidence) return 0;
    const size_t toPayload = chain.chain.toPayload;
    for (size_t width : {4, 2}) {
        for (size_t into = 0; into + width <= run; ++into) {
            for (int order = 0; order < 2; ++order) {
                std::vector<int64_t> byFrame, byPayload;
                for (const ChainFrame* frame : pictures) {
                    const size_t payloadEnd = frame->next - run;
                    const int64_t value = static_cast<int64_t>(ReadWidth(data + payloadEnd + into, width, order == 1));
                    byFrame.push_back(value - static_cast<int64_t>(frame->next - frame->field));
                    byPayload.push_back(value - static_cast<int64_t>(payloadEnd - frame->field - toPayload));
                }
                const size_t n = pictures.size();
                if (Commonest(byFrame).second < kMostFrames * n && Commonest(byPayload).second < kMostFrames * n) continue;
                size_t trailer = into + width;
                // A CRC-32 of the payload after the length is the trailer's too.
                if (trailer + 4 <= run) {
                    size_t checked = 0;
                    for (const ChainFrame* frame : pictures) {
                        const size_t payload = frame->field + toPayload, payloadEnd = frame->next - run;
                        const uint32_t crc = Crc32(data + payload, payloadEnd - payload);
                        const uint64_t stored = ReadWidth(data + payloadEnd + trailer, 4, order == 1);
                        checked += stored == crc;
                    }
                    if (checked >= kMostFrames * n) trailer += 4;
                }
                return trailer;
            }
        }
    }
    return 0;
}

}  // namespace

size_t MediaEndBySyntax(const MediaMap& media, size_t payload, size_t limit, bool picture) {
    const uint8_t* data = media.Data();
    if (picture) {
        // A delimiter alone in its frame: two bytes after its code (H.264), three (H.265).
        if (!media.DelimiterAt(payload)) return 0;
        const size_t code = data[payload] == 0 && data[payload + 1] == 0 && data[payload + 2] == 0 ? payload + 1 : payload;
        const size_t end = code + 3 + ((data[code + 3] & 0x1F) == 9 ? 2 : 3);
        if (end > limit || media.NextUnitAfter(code, end + 2) <= end + 1) return 0;  // another unit right after it
        return end;
    }
    for (size_t at = payload; at + kAdtsHeader <= limit && at <= payload + kLongestSoundPrefix; ++at) {
        if (data[at] == 0xFF && (data[at + 1] & 0xF6) == 0xF0) {
            const size_t length = (static_cast<size_t>(data[at + 3] & 3) << 11) | static_cast<size_t>(data[at + 4]) << 3 |
                                  data[at + 5] >> 5;
            return length >= kAdtsHeader && at + length <= limit ? at + length : 0;
        }
        if (data[at] == '$') {
            for (size_t end = at + 1; end + 1 < limit; ++end) {
                if (data[end] == '\r' && data[end + 1] == '\n') return end + 2;
                if (data[end] < 0x20 || data[end] > 0x7E) break;
            }
            return 0;
        }
    }
    return 0;
}

FrameEdges FindFrameEdges(const MediaMap& media, const FollowedChain& chain, bool whole) {
    const LengthChain& c = chain.chain;
    const size_t size = media.Size();
    const size_t firstField = chain.frames.empty() ? 0 : chain.frames.front().field;
    FrameEdges edges;
    size_t run = 0;
    bool known = false;
    {
        std::vector<size_t> runs;
        for (const ChainFrame& frame : chain.frames) {
            if (frame.next >= size) continue;
            const size_t payload = frame.field + c.toPayload + (frame.extension > 0 ? frame.extension : 0);
            const size_t end = MediaEndBySyntax(media, payload, frame.next, frame.extension >= 0);
            if (end == 0) continue;
            const size_t pad = c.unit > 1 ? (c.unit - (end - payload) % c.unit) % c.unit : 0;
            if (frame.next >= end + pad) runs.push_back(frame.next - end - pad);
        }
        const auto commonest = Commonest(runs);
        if (runs.size() >= kFewestEvidence && commonest.second >= kMostFrames * runs.size()) {
            run = commonest.first;
            known = true;
        }
    }
    const size_t byColumns = RunByColumns(media, chain);
    if (!known && c.adds >= static_cast<int64_t>(c.toPayload)) {
        // A length of the payload: the run is what the frame adds beyond
        // it. A length of header and payload whose trailer is longer than
        // the field stands before the payload adds as much: the columns
        // then show a longer run.
        run = std::max(static_cast<size_t>(c.adds) - c.toPayload, byColumns);
        known = true;
    }
    // The file's end: the frame after the chain's last is the file's last,
    // and ends there; its field stands as far past the end as a header's
    // bytes before it.
    int64_t beforeFieldAtEnd = -1;
    if (whole && !chain.frames.empty()) {
        const size_t last = chain.frames.back().next;
        if (last + c.width <= size) {
            const int64_t after = static_cast<int64_t>(last + c.Read(media.Data() + last) * c.unit) + c.adds;
            const int64_t beforeField = after - static_cast<int64_t>(size);
            if (beforeField >= 0 && beforeField <= static_cast<int64_t>(kLongestRun)) beforeFieldAtEnd = beforeField;
        }
    }
    const bool headerAndPayload = c.adds > 0 && c.adds < static_cast<int64_t>(c.toPayload);  // what it adds is the trailer
    if (!known && beforeFieldAtEnd >= 0) {
        const size_t atEnd = static_cast<size_t>(beforeFieldAtEnd) + (headerAndPayload ? static_cast<size_t>(c.adds) : 0);
        if (atEnd >= byColumns) {
            run = atEnd;
            known = true;
        }
    }
    if (!known) run = std::max(byColumns, c.adds > 0 ? static_cast<size_t>(c.adds) : size_t(0));
    // The run is a trailer, then the next header up to its field.
    size_t beforeField = run;
    if (beforeFieldAtEnd >= 0 && static_cast<size_t>(beforeFieldAtEnd) <= run) {
        beforeField = static_cast<size_t>(beforeFieldAtEnd);
    } else if (headerAndPayload && static_cast<size_t>(c.adds) <= run) {
        beforeField = run - static_cast<size_t>(c.adds);
    } else {
        beforeField = run - TrailerIn(media, chain, run);
    }
    edges.run = run;
    edges.beforeField = std::min(beforeField, firstField);
    edges.trailer = run - edges.beforeField;
    return edges;
}

}  // namespace learning
