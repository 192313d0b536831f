// Reads just enough of the H.264 / H.265 parameter sets and slice headers to
// tell where one picture ends and the next begins, as the standards define
// it (H.264 7.4.1.2.4; H.265 first_slice_segment_in_pic_flag), and to reject
// units that only look like slices or parameter sets (a recorder's header
// that happens to hold 00 00 01).
//
// Contract: units come whole, header included, no start code. A parameter
// set is remembered only when it parses; a slice is read only against the
// parameter sets in force, and is refused when it names one never seen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "transcoda/video/ParameterSets.h"

// What identifies the picture a slice belongs to.
struct SliceHeader {
    bool firstSliceOfPicture = false;  // H.265: first_slice_segment_in_pic_flag; H.264: first_mb_in_slice == 0
    uint32_t firstMacroblock = 0;      // H.264
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;
    bool fieldPicture = false;
    bool bottomField = false;
    bool referenced = false;  // nal_ref_idc != 0
    bool idr = false;  // an IDR picture (H.264) or an IRAP picture (H.265)
    uint32_t idrPicId = 0;
    uint32_t pocLsb = 0;
    int32_t deltaPocBottom = 0;
    int32_t deltaPoc[2] = {0, 0};
    uint32_t width = 0;  // of the sequence parameter set in force
    uint32_t height = 0;
    // For the picture order count: the unit's type and temporal layer, and
    // how the sequence parameter set counts (H.264's poc type; 0 for H.265).
    int nalType = 0;
    int temporalId = 0;
    int pocType = 0;
    uint32_t pocBits = 4;  // log2 of the lsb's range
    bool pocRead = false;  // the slice gave its lsb (H.265: every picture but an IDR)
};

// A parameter set's kind (VPS, SPS, PPS) and id: which earlier set it replaces.
using ParameterSetKey = std::pair<int, uint32_t>;

class ParameterSetStore {
public:
    explicit ParameterSetStore(Codec codec) : m_codec(codec) {}

    // Remembers a parameter set and gives its key; false when the unit does
    // not parse as one.
    bool AddParameterSet(const uint8_t* unit, size_t size, ParameterSetKey& key);
    // Reads a slice's header; false when it does not parse or names a
    // parameter set never seen.
    bool ReadSlice(const uint8_t* unit, size_t size, SliceHeader& slice) const;

    // True when `next` starts a new picture after `previous` (H.264 7.4.1.2.4).
    static bool StartsNewPicture(Codec codec, const SliceHeader& previous, const SliceHeader& next);

private:
    struct H264Sps {
        StreamFormat format;
        SequenceFields fields;
    };
    struct H264Pps {
        uint32_t spsId = 0;
        bool bottomFieldPicOrderPresent = false;
    };
    struct H265Sps {
        StreamFormat format;
        SequenceFields fields;
    };
    struct H265Pps {
        uint32_t spsId = 0;
        bool dependentSliceSegments = false;
        bool outputFlagPresent = false;
        uint32_t extraSliceHeaderBits = 0;
    };

    bool AddH264(const uint8_t* unit, size_t size, ParameterSetKey& key);
    bool AddH265(const uint8_t* unit, size_t size, ParameterSetKey& key);
    bool ReadH264Slice(const uint8_t* unit, size_t size, SliceHeader& slice) const;
    bool ReadH265Slice(const uint8_t* unit, size_t size, SliceHeader& slice) const;

    // Parameter sets by id: a slot for each id the standards allow.
    template <typename T, size_t N>
    class IdTable {
    public:
        void Set(uint32_t id, const T& value) {
            if (id >= N) return;
            m_values[id] = value;
            m_present[id] = true;
        }
        const T* Find(uint32_t id) const { return id < N && m_present[id] ? &m_values[id] : nullptr; }

    private:
        std::array<T, N> m_values{};
        std::array<bool, N> m_present{};
    };

    Codec m_codec;
    IdTable<H264Sps, 32> m_h264Sps;
    IdTable<H264Pps, 256> m_h264Pps;
    IdTable<bool, 16> m_h265Vps;
    IdTable<H265Sps, 16> m_h265Sps;
    IdTable<H265Pps, 64> m_h265Pps;
};

// True when a unit of a type that carries no picture (SEI, access unit
// delimiter) is what it claims to be.
bool IsWellFormedSei(const uint8_t* unit, size_t size, size_t headerSize);
bool IsWellFormedDelimiter(const uint8_t* unit, size_t size, size_t headerSize);
