#include "transcoda/containers/framings/learning/LearnFraming.h"

#include <algorithm>
#include <set>

#include "transcoda/containers/framings/learning/ClockFields.h"
#include "transcoda/containers/framings/learning/HeaderFields.h"
#include "transcoda/containers/framings/learning/LearningLimits.h"

namespace learning {

namespace {

constexpr size_t kLongestMagic = 4;
constexpr size_t kMostUnitsInRuns = 10;  // one frame in this many may hold a unit between its payload and the next

void TakeField(std::set<size_t>& used, const HeaderField& field) {
    if (!field.present) return;
    for (size_t i = 0; i < field.width; ++i) used.insert(field.offset + i);
}

// Bytes that stand alike in every header (the first frame's too), none of
// them another field's, at least one not zero: the reader finds frames
// again by them after damage.
void FindMagic(const StudiedFrames& study, const std::set<size_t>& used, FramingRow& row) {
    size_t bestAt = 0, bestSize = 0;
    for (size_t at = 0; at < study.header; ++at) {
        size_t size = 0;
        bool nonZero = false;
        while (size < kLongestMagic && at + size < study.header && used.count(at + size) == 0) {
            const uint8_t value = study.data[study.frames.front().start + at + size];
            size_t same = 0;
            for (const StudiedFrame& frame : study.frames) same += study.data[frame.start + at + size] == value;
            if (same != study.frames.size()) break;
            nonZero = nonZero || value != 0;
            ++size;
        }
        if (nonZero && size > bestSize) bestAt = at, bestSize = size;
    }
    if (bestSize == 0) return;
    row.hasMagic = true;
    row.magicOffset = static_cast<uint8_t>(bestAt);
    row.magicSize = static_cast<uint8_t>(bestSize);
    for (size_t i = 0; i < bestSize; ++i) row.magic[i] = study.data[study.frames.front().start + bestAt + i];
}

// Whether the recorder's bytes the row reads between frames hold units of
// the video in more than a few frames: then they are media, and the
// reading is not the recorder's (a stream of units alone chains too).
bool RecorderBytesHoldMedia(const MediaMap& media, const StudiedFrames& study) {
    size_t runs = 0, holding = 0;
    for (size_t i = 0; i + 1 < study.frames.size(); ++i) {
        const StudiedFrame& frame = study.frames[i];
        if (frame.extension < 0) continue;
        // The next payload's own code, and a zero of the header before it, are not in the run.
        const size_t to = study.frames[i + 1].start + study.header;
        const auto code = std::lower_bound(media.Codes().begin(), media.Codes().end(), static_cast<uint32_t>(frame.end));
        ++runs;
        holding += code != media.Codes().end() && *code + 1 < to;
    }
    return holding * kMostUnitsInRuns > runs;
}

}  // namespace

}  // namespace learning

FramingRow LearnFramingFromMedia(const uint8_t* data, size_t size, BareStreamReader& video, bool whole) {
    using namespace learning;
    if (size > kWindow) {
        size = kWindow;
        whole = false;
    }
    FramingRow row;
    const MediaMap media(data, size, video);
    if (media.Codes().size() < 2) return row;
    const FollowedChain chain = BestChain(media);
    if (!chain.found) return row;
    const FrameEdges edges = FindFrameEdges(media, chain, whole);
    const StudiedFrames study = StudyFrames(media, chain, edges);
    if (study.frames.empty() || RecorderBytesHoldMedia(media, study) || !LearnHeaderFields(study, chain.chain, row))
        return FramingRow();
    std::set<size_t> used;
    TakeField(used, row.kind);
    TakeField(used, row.keyFlag);
    TakeField(used, row.kinds[0].length);
    TakeField(used, row.kinds[0].extension);
    TakeField(used, row.kinds[0].pad);
    LearnClockFields(study, used, row);
    FindMagic(study, used, row);
    row.found = true;
    row.firstFrame = study.frames.front().start;
    row.trailer = study.trailer;
    row.counts = chain.chain.adds >= chain.chain.toPayload ? LengthCounts::Payload : LengthCounts::HeaderAndPayload;
    row.header = 0;
    for (size_t i = 0; i < row.kindCount; ++i) row.header = std::max<size_t>(row.header, row.kinds[i].header);
    return row;
}
