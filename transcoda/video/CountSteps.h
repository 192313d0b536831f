// How far apart two pictures of one group of order counts are shown, in
// pictures: the counts advance by a step the stream shows (H.264 counts two
// a frame, H.265 one), learnt as the largest that divides every count's
// distance from its group's first. A picture without a stamp is shown that
// many pictures from a stamped one of its group, while no gap lies between
// the two: the caller takes the stamped picture nearest in count.
#pragma once

#include <cstdint>
#include <cstdlib>

class CountSteps {
public:
    // A count of a group whose first picture counted `groupFirst`.
    void Learn(int64_t groupFirst, int64_t count) {
        uint64_t a = static_cast<uint64_t>(std::llabs(count - groupFirst)), b = m_step;
        while (b != 0) {
            const uint64_t r = a % b;
            a = b;
            b = r;
        }
        m_step = a;
    }
    // Pictures from the one counted `from` to the one counted `to`; false
    // until a step is known.
    bool Pictures(int64_t from, int64_t to, int64_t& pictures) const {
        if (m_step == 0) return false;
        pictures = (to - from) / static_cast<int64_t>(m_step);
        return true;
    }
    // Whether the picture counted `candidate` lies nearer in count to the one
    // counted `count` than the one counted `current`: the better anchor.
    static bool Nearer(int64_t candidate, int64_t current, int64_t count) {
        return std::llabs(candidate - count) < std::llabs(current - count);
    }

private:
    uint64_t m_step = 0;  // 0 until two counts of a group are seen
};
