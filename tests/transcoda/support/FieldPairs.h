// A test-side rewriter that makes an interlaced H.264 recording coded as
// field pairs, which no encoder in Debian writes: two progressive streams of
// half height (x264, main profile, CAVLC, no B frames, one reference, no
// weighted prediction, picture order type 2, one slice per picture) become
// the top and the bottom fields. The SPS is rewritten for field coding (and
// two reference frames, so that each field still finds the field it was
// coded against), each slice header gains field_pic_flag / bottom_field_flag,
// and a bottom field made from an IDR picture becomes a non-IDR I field, as
// the second field of an IDR frame must be. The slice data is kept bit for
// bit: CAVLC codes frame and field macroblocks alike (CABAC does not: its
// coefficient contexts differ for fields), so the fixture decodes cleanly,
// though not into the pictures that were encoded; the tests compare the
// fixture's own decoding with the AVI's.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/transcoda/support/StartCodes.h"

namespace fields {

using Bytes = std::vector<uint8_t>;

inline std::vector<Bytes> SplitUnits(const Bytes& stream) {
    const std::vector<test::UnitAt> at = test::UnitsOf(stream);
    std::vector<Bytes> units;
    for (size_t i = 0; i < at.size(); ++i) {
        size_t end = i + 1 < at.size() ? at[i + 1].position : stream.size();
        while (end > at[i].payload && stream[end - 1] == 0) --end;  // trailing zeros belong to no unit
        units.emplace_back(stream.begin() + static_cast<long>(at[i].payload), stream.begin() + static_cast<long>(end));
    }
    return units;
}

inline Bytes Unescape(const Bytes& nal) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : nal) {
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

inline Bytes Escape(const Bytes& rbsp) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

class Reader {
public:
    explicit Reader(const Bytes& rbsp) : m_data(rbsp) {}
    uint32_t Bit() {
        if (m_bit >= m_data.size() * 8) throw std::runtime_error("read past the end");
        const uint32_t b = (m_data[m_bit / 8] >> (7 - m_bit % 8)) & 1u;
        ++m_bit;
        return b;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0) ++zeros;
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se() {
        const uint32_t k = Ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    size_t Position() const { return m_bit; }
    // The position of the stop bit: the last 1 bit of the payload.
    size_t StopBit() const {
        size_t last = m_data.size() * 8;
        while (last > 0 && ((m_data[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1u) == 0) --last;
        return last - 1;
    }
    const Bytes& Data() const { return m_data; }

private:
    const Bytes& m_data;
    size_t m_bit = 0;
};

class Writer {
public:
    void Bit(uint32_t b) {
        if (m_bits % 8 == 0) m_data.push_back(0);
        m_data.back() |= static_cast<uint8_t>((b & 1u) << (7 - m_bits % 8));
        ++m_bits;
    }
    void Bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(v >> i);
    }
    void Ue(uint32_t v) {
        int length = 0;
        while ((v + 1) >> (length + 1)) ++length;
        Bits(0, length);
        Bits(v + 1, length + 1);
    }
    void Se(int32_t v) { Ue(v > 0 ? 2 * static_cast<uint32_t>(v) - 1 : 2 * static_cast<uint32_t>(-v)); }
    bool Aligned() const { return m_bits % 8 == 0; }
    void StopBitAndAlign() {
        Bit(1);
        while (!Aligned()) Bit(0);
    }
    Bytes& Data() { return m_data; }

private:
    Bytes m_data;
    size_t m_bits = 0;
};

struct Stream {
    uint32_t log2MaxFrameNum = 4;
    bool cabac = false, weighted = false, deblockingControl = false, redundantPicCnt = false;
};

// The SPS, field coded: frame_mbs_only_flag 0, no MBAFF, two reference frames.
inline Bytes RewriteSps(const Bytes& nal, Stream& stream) {
    const Bytes rbsp = Unescape(nal);
    Reader r(rbsp);
    Writer w;
    w.Bits(r.Bits(8), 8);  // NAL header
    const uint32_t profile = r.Bits(8);
    if (profile != 77 && profile != 66) throw std::runtime_error("expected a main or baseline profile SPS");
    w.Bits(profile, 8);
    w.Bits(r.Bits(16), 16);
    w.Ue(r.Ue());  // sps id
    const uint32_t log2MaxFrameNumMinus4 = r.Ue();
    w.Ue(log2MaxFrameNumMinus4);
    stream.log2MaxFrameNum = log2MaxFrameNumMinus4 + 4;
    if (r.Ue() != 2) throw std::runtime_error("expected picture order count type 2");
    w.Ue(2);
    r.Ue();
    w.Ue(2);  // max_num_ref_frames
    w.Bit(r.Bit());
    w.Ue(r.Ue());  // width
    w.Ue(r.Ue());  // height in map units: field macroblock rows now
    if (r.Bit() != 1) throw std::runtime_error("expected a progressive stream");
    w.Bit(0);  // frame_mbs_only_flag
    w.Bit(0);  // mb_adaptive_frame_field_flag
    const size_t stop = r.StopBit();
    while (r.Position() < stop) w.Bit(r.Bit());
    w.StopBitAndAlign();
    return Escape(w.Data());
}

inline void ReadPps(const Bytes& nal, Stream& stream) {
    const Bytes rbsp = Unescape(nal);
    Reader r(rbsp);
    r.Bits(8);
    r.Ue();
    r.Ue();
    stream.cabac = r.Bit() != 0;
    if (r.Bit() != 0) throw std::runtime_error("unexpected bottom_field_pic_order_in_frame_present_flag");
    if (r.Ue() != 0) throw std::runtime_error("unexpected slice groups");
    r.Ue();
    r.Ue();
    stream.weighted = r.Bit() != 0;
    r.Bits(2);
    r.Se();
    r.Se();
    r.Se();
    stream.deblockingControl = r.Bit() != 0;
    r.Bit();
    stream.redundantPicCnt = r.Bit() != 0;
}

// One slice as a field of the given parity.
inline Bytes RewriteSlice(const Bytes& nal, const Stream& stream, bool bottom) {
    const Bytes rbsp = Unescape(nal);
    Reader r(rbsp);
    Writer w;
    const uint32_t header = r.Bits(8);
    const uint32_t refIdc = (header >> 5) & 3;
    const bool idr = (header & 0x1F) == 5;
    const bool makeNonIdr = idr && bottom;
    w.Bits(makeNonIdr ? ((header & 0xE0) | 1) : header, 8);
    w.Ue(r.Ue());  // first_mb_in_slice
    const uint32_t sliceType = r.Ue();
    w.Ue(sliceType);
    w.Ue(r.Ue());  // pps id
    w.Bits(r.Bits(static_cast<int>(stream.log2MaxFrameNum)), static_cast<int>(stream.log2MaxFrameNum));
    w.Bit(1);  // field_pic_flag
    w.Bit(bottom ? 1 : 0);
    if (idr) {
        const uint32_t idrPicId = r.Ue();
        if (!makeNonIdr) w.Ue(idrPicId);
    }
    if (stream.redundantPicCnt) w.Ue(r.Ue());
    const uint32_t type = sliceType % 5;
    if (type == 1) throw std::runtime_error("expected no B slices");
    if (type == 0) {  // P
        const uint32_t overrideFlag = r.Bit();
        w.Bit(overrideFlag);
        if (overrideFlag) w.Ue(r.Ue());
        const uint32_t modification = r.Bit();  // ref_pic_list_modification_flag_l0
        w.Bit(modification);
        if (modification) {
            for (uint32_t op = r.Ue();; op = r.Ue()) {
                w.Ue(op);
                if (op == 3) break;
                w.Ue(r.Ue());
            }
        }
        if (stream.weighted) throw std::runtime_error("expected no weighted prediction");
    }
    if (refIdc != 0) {
        if (idr) {
            const uint32_t noOutput = r.Bit(), longTerm = r.Bit();
            if (makeNonIdr) {
                w.Bit(0);  // adaptive_ref_pic_marking_mode_flag: sliding window
            } else {
                w.Bit(noOutput);
                w.Bit(longTerm);
            }
        } else {
            const uint32_t adaptive = r.Bit();
            w.Bit(adaptive);
            if (adaptive) {
                for (uint32_t op = r.Ue();; op = r.Ue()) {
                    w.Ue(op);
                    if (op == 0) break;
                    if (op == 1 || op == 3) w.Ue(r.Ue());
                    if (op == 2) w.Ue(r.Ue());
                    if (op == 3 || op == 6) w.Ue(r.Ue());
                    if (op == 4) w.Ue(r.Ue());
                }
            }
        }
    }
    if (stream.cabac && type != 2 && type != 4) w.Ue(r.Ue());  // cabac_init_idc
    w.Se(r.Se());                                               // slice_qp_delta
    if (stream.deblockingControl) {
        const uint32_t disable = r.Ue();
        w.Ue(disable);
        if (disable != 1) {
            w.Se(r.Se());
            w.Se(r.Se());
        }
    }
    if (stream.cabac) throw std::runtime_error("expected CAVLC");
    const size_t stop = r.StopBit();
    while (r.Position() < stop) w.Bit(r.Bit());
    w.StopBitAndAlign();
    return Escape(w.Data());
}

inline Bytes InterleaveAsFieldPairs(const Bytes& top, const Bytes& bottom) {
    const std::vector<Bytes> topUnits = SplitUnits(top), bottomUnits = SplitUnits(bottom);
    Stream stream;
    Bytes out;
    auto put = [&out](const Bytes& nal) {
        const uint8_t startCode[] = {0, 0, 0, 1};
        out.insert(out.end(), startCode, startCode + 4);
        out.insert(out.end(), nal.begin(), nal.end());
    };
    std::vector<Bytes> bottomSlices;
    for (const Bytes& unit : bottomUnits)
        if ((unit[0] & 0x1F) == 1 || (unit[0] & 0x1F) == 5) bottomSlices.push_back(unit);
    size_t pair = 0;
    for (const Bytes& unit : topUnits) {
        const int type = unit[0] & 0x1F;
        if (type == 7) {
            put(RewriteSps(unit, stream));
        } else if (type == 8) {
            ReadPps(unit, stream);
            put(unit);
        } else if (type == 6) {
            put(unit);
        } else if (type == 1 || type == 5) {
            if (pair >= bottomSlices.size()) throw std::runtime_error("the streams differ in length");
            put(RewriteSlice(unit, stream, false));
            put(RewriteSlice(bottomSlices[pair++], stream, true));
        }
    }
    return out;
}

}  // namespace fields
