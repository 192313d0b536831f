// When each picture is shown, from the order counts its codec gives and its
// container's timestamps: for the writers that store presentation times
// (MP4, Matroska), the pipeline turns each run of pictures they store, in
// decoding order, into the frame slots each is shown after its decoding slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/video/CountSteps.h"

// A picture's place in the order pictures are shown, as its codec counts it.
struct OrderCount {
    bool known = false;
    int64_t count = 0;       // shown before every picture of a higher count since the last restart
    bool restarted = false;  // counting starts again with this picture
};

// What a picture's container timestamps say of the slots by which it is
// shown after it is decoded.
struct SlotsByTimes {
    // Its two timestamps lie on the clock that placed the pictures (decoding
    // times that advance), so the slots hold however far a gap of pictures
    // left out lies between its decoding and its showing. They are counted
    // less the stream's own delay (its first picture's), as the order counts
    // count them.
    bool exact = false;
    int32_t slots = 0;
};

// A picture of a run, in decoding order.
struct RunPicture {
    OrderCount order;
    SlotsByTimes byTimes;
    uint64_t decodedAt = 0;  // its decoding slot, pictures left out counted
};

class PresentationOffsets {
public:
    // Reordering reaches at most this many pictures; every picture's slots
    // are counted from this far back, so that none is negative.
    static constexpr int32_t kDepth = 16;

    // The slots each picture of `run` is shown after its decoding slot. A run
    // ends before a keyframe, where no picture after it is shown before one
    // in it.
    //
    // The order counts rank the pictures of a group (up to the next restart)
    // and the k-th shown takes the k-th decoding slot: right while the slots
    // follow one another. Pictures left out (`holdsGap`) break that: a
    // picture decoded before the gap may be shown after it. In such a run a
    // picture with exact timestamps is shown where they say, and one without
    // where its count puts it from the picture of its group with exact
    // timestamps nearest to it in count (the nearest in showing order, with
    // the fewest pictures between them for a gap to lie among). Where the
    // counts are not known, the timestamps' slots stand.
    std::vector<int32_t> OfRun(const std::vector<RunPicture>& run, bool holdsGap) {
        std::vector<int32_t> slots(run.size());
        size_t start = 0;
        while (start < run.size()) {
            // One group of counts: up to the next restart. The first continues
            // the group of the runs before, whose pictures were all shown before.
            size_t end = start + 1;
            while (end < run.size() && !run[end].order.restarted) ++end;
            LearnStep(run, start, end);
            const int64_t before = start == 0 && !run[0].order.restarted ? static_cast<int64_t>(m_earlier) : 0;
            for (size_t i = start; i < end; ++i) {
                if (!run[i].order.known) {
                    slots[i] = run[i].byTimes.slots;
                    continue;
                }
                if (holdsGap && ShownByTimes(run, start, end, i, slots[i])) continue;
                int64_t rank = before;
                for (size_t j = start; j < end; ++j) rank += run[j].order.known && run[j].order.count < run[i].order.count;
                const int64_t index = before + static_cast<int64_t>(i - start);
                slots[i] = static_cast<int32_t>(rank - index + kDepth);
            }
            m_earlier = static_cast<uint64_t>(before) + (end - start);
            start = end;
        }
        return slots;
    }

private:
    void LearnStep(const std::vector<RunPicture>& run, size_t start, size_t end) {
        if (!run[start].order.known) return;
        for (size_t i = start + 1; i < end; ++i) {
            if (run[i].order.known) m_steps.Learn(run[start].order.count, run[i].order.count);
        }
    }
    // Picture `i` of the group [start, end): shown where its timestamps say,
    // or where its count puts it from the picture of the group with exact
    // timestamps nearest in count. False when neither tells.
    bool ShownByTimes(const std::vector<RunPicture>& run, size_t start, size_t end, size_t i, int32_t& slots) const {
        if (run[i].byTimes.exact) {
            slots = run[i].byTimes.slots + kDepth;
            return true;
        }
        const int64_t count = run[i].order.count;
        size_t anchor = end;
        for (size_t j = start; j < end; ++j) {
            const bool usable = run[j].byTimes.exact && run[j].order.known;
            if (usable && (anchor == end || CountSteps::Nearer(run[j].order.count, run[anchor].order.count, count)))
                anchor = j;
        }
        int64_t pictures = 0;
        if (anchor == end || !m_steps.Pictures(run[anchor].order.count, count, pictures)) return false;
        const int64_t shown = static_cast<int64_t>(run[anchor].decodedAt) + run[anchor].byTimes.slots + pictures;
        const int64_t after = shown - static_cast<int64_t>(run[i].decodedAt) + kDepth;
        if (after < 0) return false;
        slots = static_cast<int32_t>(after);
        return true;
    }

    uint64_t m_earlier = 0;  // pictures of the open group of counts in earlier runs
    CountSteps m_steps;
};
