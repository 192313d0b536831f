// When each picture is shown, from the order counts its codec gives: for the
// writers that store presentation times (MP4, Matroska), the pipeline turns
// each run of pictures they store, in decoding order, into the frame slots
// each is shown after its decoding slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture's place in the order pictures are shown, as its codec counts it.
struct OrderCount {
    bool known = false;
    int64_t count = 0;       // shown before every picture of a higher count since the last restart
    bool restarted = false;  // counting starts again with this picture
};

class PresentationOffsets {
public:
    // Reordering reaches at most this many pictures; every picture's slots
    // are counted from this far back, so that none is negative.
    static constexpr int32_t kDepth = 16;

    // The slots each picture of `run` (in decoding order) is shown after its
    // decoding slot. A run ends before a keyframe, where no picture after it
    // is shown before one in it; `fallback` gives each picture's slots where
    // the counts are not known (from its container's timestamps, say).
    std::vector<int32_t> OfRun(const std::vector<OrderCount>& run, const std::vector<int32_t>& fallback) {
        std::vector<int32_t> slots(run.size());
        size_t start = 0;
        while (start < run.size()) {
            // One group of counts: up to the next restart. The first continues
            // the group of the runs before, whose pictures were all shown before.
            size_t end = start + 1;
            while (end < run.size() && !run[end].restarted) ++end;
            const int64_t before = start == 0 && !run[0].restarted ? static_cast<int64_t>(m_earlier) : 0;
            for (size_t i = start; i < end; ++i) {
                if (!run[i].known) {
                    slots[i] = fallback[i];
                    continue;
                }
                int64_t rank = before;
                for (size_t j = start; j < end; ++j) rank += run[j].known && run[j].count < run[i].count;
                const int64_t index = before + static_cast<int64_t>(i - start);
                slots[i] = static_cast<int32_t>(rank - index + kDepth);
            }
            m_earlier = static_cast<uint64_t>(before) + (end - start);
            start = end;
        }
        return slots;
    }

private:
    uint64_t m_earlier = 0;  // pictures of the open group of counts in earlier runs
};
