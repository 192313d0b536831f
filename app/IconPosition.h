// Where the minimised window draws its icon: centred, with signed division
// that truncates toward zero (a client 28 high and an icon 32 high give -1).
#pragma once

#include <cstdint>

struct IconPoint {
    int32_t x;
    int32_t y;
};

inline IconPoint CentredIconPosition(int32_t clientWidth, int32_t clientHeight, int32_t iconWidth, int32_t iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
