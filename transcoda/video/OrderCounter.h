// The picture order count of each picture, from its first slice's header:
// the order in which pictures are shown, whatever order they are decoded in
// (H.264 with counts of type 0, and H.265; the lsb with its msb carried as
// the standards say). The count starts again at an IDR (and at H.265's BLA
// and the stream's first random access point).
#pragma once

#include <cstdint>

#include "transcoda/formats/VideoFormat.h"
#include "transcoda/video/SliceHeaders.h"

class OrderCounter {
public:
    explicit OrderCounter(Codec codec) : m_codec(codec) {}

    // The first slice of the next picture (in decoding order).
    void Next(const SliceHeader& slice);
    // Of the picture last given: whether its count is known, the count, and
    // whether counting started again with it.
    bool Known() const { return m_known; }
    int64_t Count() const { return m_count; }
    bool Restarted() const { return m_restarted; }

private:
    // The msb that keeps the count closest to the previous one.
    static int64_t Msb(uint32_t lsb, uint32_t bits, uint32_t previousLsb, int64_t previousMsb);

    Codec m_codec;
    bool m_known = false;
    int64_t m_count = 0;
    bool m_restarted = false;
    bool m_started = false;
    int64_t m_previousMsb = 0;
    uint32_t m_previousLsb = 0;
};
