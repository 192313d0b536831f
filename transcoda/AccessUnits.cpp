/*
 * Classifies each NAL unit by its header, drops and counts damaged ones, and appends the rest,
 * behind a start code, to the picture being gathered. A unit that opens the next picture first
 * moves the gathered one to the completed buffer, which the next completion overwrites. The last
 * picture has no successor to push it out, so it needs the finishing call.
 */
#include "transcoda/AccessUnits.h"

#include "transcoda/BitReader.h"

namespace {
const uint8_t kStartCode[] = {0, 0, 0, 1};
}

AccessUnitBuilder::UnitInfo AccessUnitBuilder::Classify(const uint8_t* unit, size_t size) const {
    UnitInfo info{};
    if (size == 0 || (unit[0] & 0x80) != 0) {
        info.damaged = true;
        return info;
    }
    if (m_codec == Codec::H264) {
        const int type = unit[0] & 0x1F;
        if (type == 0 || type >= 22) {
            info.damaged = true;  // reserved or unspecified: not part of a stream we can vouch for
        } else if (type >= 1 && type <= 5) {
            BitReader bits(unit + 1, size - 1);
            const uint32_t firstMacroblock = bits.UnsignedGolomb();
            info.damaged = bits.Overrun();
            info.picture = true;
            // A slice starting at macroblock 0 opens a picture; later slices of the same picture
            // carry a higher number.
            info.startsPicture = firstMacroblock == 0;
            info.keyframe = type == 5;
        } else {
            info.beginsUnit = (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
        }
        return info;
    }
    // Three bytes are the minimum because the slice flag is read from unit[2] below.
    if (size < 3 || (unit[1] & 0x07) == 0 || (unit[0] & 0x01) != 0 || (unit[1] & 0xF8) != 0) {
        info.damaged = true;  // temporal id 0, or a layer other than the base layer
        return info;
    }
    // The type sits above the layer id's top bit: 0x40 gives 32, a video parameter set.
    const int type = (unit[0] >> 1) & 0x3F;
    if (type <= 31) {
        if ((type >= 10 && type <= 15) || type >= 22) {
            info.damaged = true;  // reserved picture types
            return info;
        }
        info.picture = true;
        info.startsPicture = (unit[2] & 0x80) != 0;  // first_slice_segment_in_pic_flag
        info.keyframe = type >= 16 && type <= 21;
    } else {
        info.beginsUnit = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
    }
    return info;
}

bool AccessUnitBuilder::Add(const uint8_t* unit, size_t size) {
    const UnitInfo info = Classify(unit, size);
    if (info.damaged) {
        ++m_dropped;
        return false;
    }
    // Parameter sets ahead of the first picture complete nothing, as no picture is held yet.
    const bool completes = m_currentHasPicture && (info.beginsUnit || info.startsPicture);
    if (completes) Complete();
    m_current.insert(m_current.end(), kStartCode, kStartCode + sizeof kStartCode);
    m_current.insert(m_current.end(), unit, unit + size);
    m_currentHasPicture |= info.picture;
    // One keyframe slice marks the whole access unit.
    m_currentKeyframe |= info.keyframe;
    return completes;
}

bool AccessUnitBuilder::Finish() {
    if (!m_currentHasPicture) return false;
    Complete();
    return true;
}

void AccessUnitBuilder::Complete() {
    m_completed.swap(m_current);
    m_completedKeyframe = m_currentKeyframe;
    // After the swap this holds the previously completed unit, which must not leak into the next.
    m_current.clear();
    m_currentHasPicture = false;
    m_currentKeyframe = false;
}
