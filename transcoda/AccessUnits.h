// Groups NAL units into access units (one picture each, with the parameter
// sets and SEI that precede it) and tells which are safe seek points: IDR
// pictures in H.264, IRAP pictures in H.265.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/ParameterSets.h"

class AccessUnitBuilder {
public:
    explicit AccessUnitBuilder(Codec codec) : m_codec(codec) {}

    // Adds a unit (header included, no start code). Returns true when it
    // completed the access unit before it, which Completed() then holds.
    bool Add(const uint8_t* unit, size_t size);
    // Completes the last access unit; false when it holds no picture.
    bool Finish();

    const std::vector<uint8_t>& Completed() const { return m_completed; }
    bool CompletedIsKeyframe() const { return m_completedKeyframe; }
    uint64_t DroppedUnits() const { return m_dropped; }

private:
    struct UnitInfo {
        bool damaged;
        bool picture;        // a coded slice
        bool startsPicture;  // the first slice of a new picture
        bool beginsUnit;     // a unit that opens a new access unit when a picture precedes it
        bool keyframe;
    };
    UnitInfo Classify(const uint8_t* unit, size_t size) const;
    void Complete();

    Codec m_codec;
    std::vector<uint8_t> m_current;
    bool m_currentHasPicture = false;
    bool m_currentKeyframe = false;
    std::vector<uint8_t> m_completed;
    bool m_completedKeyframe = false;
    uint64_t m_dropped = 0;
};
