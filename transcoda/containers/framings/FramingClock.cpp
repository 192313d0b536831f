#include "transcoda/containers/framings/FramingClock.h"

#include "transcoda/formats/Timestamps.h"

namespace {

constexpr uint64_t kMask33 = (1ull << 33) - 1;

}  // namespace

uint64_t FramingClock::Stateless(const uint8_t* at) const { return ClockFieldsAt90kHz(m_row, at); }

int64_t FramingClock::CounterStep(uint64_t counter, uint64_t date) const {
    const int bits = m_row.clock.width * 8;
    const int64_t wrap = int64_t(1) << bits;
    int64_t step = static_cast<int64_t>((counter - m_lastCounter) & static_cast<uint64_t>(wrap - 1));
    if (step >= wrap / 2) step -= wrap;  // a frame a little earlier than the last (sound beside pictures)
    if (date != 0 && m_lastDate != 0) {
        // As many wraps as bring the step nearest to what the date moved.
        const int64_t expected = (static_cast<int64_t>(date) - static_cast<int64_t>(m_lastDate)) * 1000;
        const int64_t off = expected - step;
        const int64_t wraps = (off >= 0 ? off + wrap / 2 : off - wrap / 2 + 1) / wrap;
        step += wraps * wrap;
    }
    return step;
}

bool FramingClock::TimeOf(const uint8_t* at, const KindRow& kind, uint64_t& time) {
    if (!m_row.Timed() || !kind.timed) return false;
    if (m_row.clockUnit != ClockUnit::Wrapping) {
        time = Stateless(at);
        return true;
    }
    const uint64_t counter = m_row.clock.Read(at);
    const uint64_t date = m_row.DateAt(at, kind);
    if (!m_started) {
        m_unwrappedMs = static_cast<int64_t>(counter);
        m_started = true;
    } else {
        m_unwrappedMs += CounterStep(counter, date);
    }
    m_lastCounter = counter;
    if (date != 0) m_lastDate = date;
    time = static_cast<uint64_t>(m_unwrappedMs) * 90 & kMask33;
    return true;
}

bool FramingClock::Near(const uint8_t* a, const uint8_t* b, int64_t ticks) const {
    if (m_row.clockUnit == ClockUnit::Wrapping) {
        const int64_t wrap = int64_t(1) << (m_row.clock.width * 8);
        int64_t step = static_cast<int64_t>((m_row.clock.Read(a) - m_row.clock.Read(b)) & static_cast<uint64_t>(wrap - 1));
        if (step >= wrap / 2) step -= wrap;
        return step * 90 >= -ticks && step * 90 <= ticks;
    }
    const int64_t step = TimestampDelta(Stateless(a), Stateless(b));
    return step >= -ticks && step <= ticks;
}
