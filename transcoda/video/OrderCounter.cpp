/*
 * Turns each picture's first slice into a full order count by adding a carried msb to the slice's
 * lsb. Pictures must come in decoding order, because the msb is judged against the last picture
 * that carried the count on. A picture whose count is not known leaves that carried pair as it
 * was.
 */
#include "transcoda/video/OrderCounter.h"

#include "transcoda/formats/NalUnitTypes.h"

int64_t OrderCounter::Msb(uint32_t lsb, uint32_t bits, uint32_t previousLsb, int64_t previousMsb) {
    const int64_t range = int64_t(1) << bits;
    // With 4 bits the range is 16: lsb 1 after 15 is a drop of 14, so the msb goes up by 16, and
    // 15 after 1 takes it down by 16.
    if (lsb < previousLsb && previousLsb - lsb >= range / 2) return previousMsb + range;
    if (lsb > previousLsb && lsb - previousLsb > range / 2) return previousMsb - range;
    return previousMsb;
}

void OrderCounter::Next(const SliceHeader& slice) {
    m_restarted = false;
    if (m_codec == Codec::H264) {
        m_known = slice.pocType == 0 && slice.pocRead;
        if (!m_known) return;
        if (slice.idr) {
            m_previousMsb = 0;
            m_previousLsb = 0;
            m_restarted = true;
        }
        const int64_t msb = Msb(slice.pocLsb, slice.pocBits, m_previousLsb, m_previousMsb);
        m_count = msb + slice.pocLsb;
        if (slice.referenced) {
            m_previousMsb = msb;
            m_previousLsb = slice.pocLsb;
        }
        return;
    }
    using namespace h265;
    const int type = slice.nalType;
    const bool idr = type == kIdrWRadl || type == kIdrNLp;
    const bool bla = type >= kBlaWLp && type <= kBlaNLp;
    const bool firstRandomAccess = !m_started && type >= kBlaWLp && type <= kCraNut;
    m_known = idr || slice.pocRead;
    if (!m_known) return;
    const uint32_t lsb = idr ? 0 : slice.pocLsb;
    int64_t msb = 0;
    // The msb stays 0 here, so the count is the lsb itself.
    if (idr || bla || firstRandomAccess) {
        m_restarted = true;
        m_started = true;
    } else {
        msb = Msb(lsb, slice.pocBits, m_previousLsb, m_previousMsb);
    }
    m_count = msb + lsb;
    // Only pictures of the lowest layer that others may refer to carry the count on.
    const bool leading = type >= kRadlN && type <= kRaslR;
    const bool subLayerNonReference = type <= 14 && type % 2 == 0;
    if (slice.temporalId == 0 && !leading && !subLayerNonReference) {
        m_previousMsb = msb;
        m_previousLsb = lsb;
    }
}
