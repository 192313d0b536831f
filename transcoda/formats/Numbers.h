// Small arithmetic every stage shares. Doubles become integers only through these: a value out of the integer's
// range (or not a number) is clamped instead of being undefined behaviour.
#pragma once

#include <cstdint>

inline int64_t ClampToInt64(double value) {
    if (!(value > -9.2e18)) return value != value ? 0 : INT64_MIN;  // NaN: 0
    if (value >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(value);
}

inline uint64_t ClampToUint64(double value) {
    if (!(value > 0.0)) return 0;  // negative or NaN
    if (value >= 1.8e19) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

inline uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b) {
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}
