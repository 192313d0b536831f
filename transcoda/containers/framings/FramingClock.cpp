/*
 * Each timed header should pass through TimeOf once, in file order, because the last counter, last
 * date and wraps seen decide how the next value is read. A wrapping counter is summed step by step
 * in milliseconds, a running clock is extended past its width, and a wall clock is read afresh.
 * Near leaves that state alone.
 */
#include "transcoda/containers/framings/FramingClock.h"

#include "transcoda/formats/Timestamps.h"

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
        // Rounds to the nearest whole number of wraps. With 16 bits, 65000 followed by 1000 is a
        // step of 1536; if the date moved 67 s, off is 65464, wraps is 1 and the step becomes
        // 67072.
        const int64_t wraps = (off >= 0 ? off + wrap / 2 : off - wrap / 2 + 1) / wrap;
        step += wraps * wrap;
    }
    return step;
}

uint64_t FramingClock::Unwrapped(const uint8_t* at) {
    const uint64_t ticks = m_row.clock.Read(at);
    const int bits = m_row.clock.width * 8;
    // The shifts below are undefined for a width of 0 or 64 bits.
    if (bits >= 64 || bits == 0) return Stateless(at);
    // A step from the top quarter of the range to the bottom one is a wrap;
    // the other way, a frame a little earlier than the last across one.
    const uint64_t quarter = 1ull << (bits - 2);
    if (m_started) {
        if (m_lastTicks >= 3 * quarter && ticks < quarter) ++m_wraps;
        // m_wraps is unsigned, so stepping back before the first wrap must not take it below zero.
        if (m_lastTicks < quarter && ticks >= 3 * quarter && m_wraps > 0) --m_wraps;
    }
    m_started = true;
    m_lastTicks = ticks;
    if (m_wraps == 0) return Stateless(at);
    const uint64_t whole = ticks + (m_wraps << bits);
    return TicksAt90kHz(m_row.clockUnit, whole);
}

bool FramingClock::TimeOf(const uint8_t* at, const KindRow& kind, uint64_t& time) {
    if (!m_row.Timed() || !kind.timed) return false;
    if (m_row.clockUnit != ClockUnit::Wrapping) {
        time = m_row.clockUnit == ClockUnit::WallClock ? Stateless(at) : Unwrapped(at);
        return true;
    }
    const uint64_t counter = m_row.clock.Read(at);
    const uint64_t date = m_row.DateAt(at, kind);
    if (!m_started) {
        // The first counter value is the origin; later frames only add signed steps to it.
        m_unwrappedMs = static_cast<int64_t>(counter);
        m_started = true;
    } else {
        m_unwrappedMs += CounterStep(counter, date);
    }
    m_lastCounter = counter;
    if (date != 0) m_lastDate = date;
    time = static_cast<uint64_t>(m_unwrappedMs) * 90 & kTimestampMask;
    return true;
}

bool FramingClock::Near(const uint8_t* a, const uint8_t* b, int64_t ticks) const {
    if (m_row.clockUnit == ClockUnit::Wrapping) {
        const int64_t wrap = int64_t(1) << (m_row.clock.width * 8);
        int64_t step = static_cast<int64_t>((m_row.clock.Read(a) - m_row.clock.Read(b)) & static_cast<uint64_t>(wrap - 1));
        // Takes the shorter way round: 16-bit values 10 and 65530 are 16 ms apart, or 1440 ticks.
        if (step >= wrap / 2) step -= wrap;
        return step * 90 >= -ticks && step * 90 <= ticks;
    }
    const int64_t step = TimestampDelta(Stateless(a), Stateless(b));
    return step >= -ticks && step <= ticks;
}
