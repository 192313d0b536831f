/*
 * Finds where a frame header keeps its time by trying spans of free columns at each picture and
 * judging how the values change between pictures. LearnClockFields gathers the pictures, looks for
 * a running clock, then for a date, and looks for a part of a second only when there is a date but
 * no running clock. Each field found is marked in the shared `used` set before the next search, so
 * no column serves two fields, except that one millisecond clock may also be the date. The order
 * of the searches therefore decides which reading wins a disputed column.
 */
#include "transcoda/containers/framings/learning/ClockFields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "transcoda/containers/framings/learning/LearningLimits.h"

namespace learning {

namespace {

constexpr size_t kFewestSteps = 8;
constexpr size_t kDatedPictures = 100;  // more pictures than this span seconds: a date must move over them
constexpr uint64_t kPartsOfASecond = 1000;

// The first frame of each picture, in order.
std::vector<const StudiedFrame*> Pictures(const StudiedFrames& study) {
    // The pointers reach into study.frames, so they hold only while that vector stays unchanged.
    std::vector<const StudiedFrame*> pictures;
    for (const StudiedFrame& frame : study.frames) {
        if (frame.extension < 0) continue;
        // Where delimiters mark the pictures, a frame without one would repeat its picture's time
        // and add steps that say nothing of the rate.
        if (study.delimiters && !frame.delimited) continue;
        pictures.push_back(&frame);
    }
    return pictures;
}

// One taken column rules out the whole span. Callers keep the span within the header.
bool Free(const std::set<size_t>& used, size_t column, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (used.count(column + i) != 0) return false;
    return true;
}

void Take(std::set<size_t>& used, size_t column, size_t width) {
    for (size_t i = 0; i < width; ++i) used.insert(column + i);
}

// Nothing out of nothing is a failure, so a lone picture, which has no steps, can never confirm a
// date.
bool Mostly(size_t agreeing, size_t all, double share) { return all > 0 && agreeing >= share * static_cast<double>(all); }

struct Date {
    DateForm form = DateForm::None;
    HeaderField field;
};

// Whether the field reads as a date of this form at every picture, moving on as time does.
bool ReadsAsDate(const StudiedFrames& study, const std::vector<const StudiedFrame*>& pictures, DateForm form, const HeaderField& field) {
    size_t valid = 0, steady = 0, moved = 0;
    uint64_t last = 0;
    const uint64_t longestStep = form == DateForm::UnixMilliseconds ? kLongestDateStep * 1000 : kLongestDateStep;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const uint8_t* header = study.data + pictures[i]->start;
        const uint64_t seconds = DateSeconds(form, field, header);
        // Milliseconds are compared in full, so their limit above is scaled by 1000, while the
        // range of years is checked in seconds for every form.
        const uint64_t value = form == DateForm::UnixMilliseconds ? field.Read(header) : seconds;
        // A first picture out of range rejects the field at once. A later one only goes uncounted,
        // and `last` keeps the previous valid value, so the next step is measured from that.
        if (seconds < kEarliestDate || seconds >= kLatestDate) {
            if (i == 0) return false;
            continue;
        }
        ++valid;
        // An equal value counts as steady, because several pictures share one second.
        if (i > 0 && last != 0 && value >= last && value - last <= longestStep) ++steady;
        if (i > 0 && last != 0 && value != last) ++moved;
        last = value;
    }
    if (!Mostly(valid, pictures.size(), kNearlyAll) || !Mostly(steady, pictures.size() - 1, kNearlyAll)) return false;
    // A value that stands still passes in a short sample, but not over kDatedPictures pictures or
    // more.
    return moved > 0 || pictures.size() < kDatedPictures;
}

// The first match wins: forms in the order of kForms, then the lowest column, then little-endian
// before big-endian.
Date FindDate(const StudiedFrames& study, const std::vector<const StudiedFrame*>& pictures, const std::set<size_t>& used) {
    struct Form {
        DateForm form;
        uint8_t width;
    };
    static const Form kForms[] = {{DateForm::Bcd, kBcdDateBytes}, {DateForm::Packed, 4}, {DateForm::UnixSeconds, 4}};
    for (const Form& form : kForms) {
        for (size_t column = 0; column + form.width <= study.header; ++column) {
            if (!Free(used, column, form.width)) continue;
            for (int order = 0; order < 2; ++order) {
                const HeaderField field = Field(static_cast<uint8_t>(column), form.width, order == 1);
                if (ReadsAsDate(study, pictures, form.form, field)) return Date{form.form, field};
                if (form.form == DateForm::Bcd) break;  // BCD reads in one order
            }
        }
    }
    return Date();
}

// A 16-bit count of milliseconds within the date's second.
bool FindPartOfSecond(const StudiedFrames& study, const std::vector<const StudiedFrame*>& pictures, const Date& date,
                      const std::set<size_t>& used, HeaderField& part) {
    for (size_t column = 0; column + 2 <= study.header; ++column) {
        if (!Free(used, column, 2)) continue;
        for (int order = 0; order < 2; ++order) {
            const HeaderField field = Field(static_cast<uint8_t>(column), 2, order == 1);
            size_t below = 0, agreeing = 0, grew = 0;
            for (size_t i = 0; i < pictures.size(); ++i) {
                const uint8_t* header = study.data + pictures[i]->start;
                const uint64_t value = field.Read(header);
                below += value < kPartsOfASecond;
                if (i == 0) continue;
                const uint8_t* before = study.data + pictures[i - 1]->start;
                const uint64_t last = field.Read(before);
                const uint64_t second = DateSeconds(date.form, date.field, header), lastSecond = DateSeconds(date.form, date.field, before);
                const bool sameSecond = second == lastSecond;
                // At 40 ms a picture the count runs 920, 960, 0, 40. The fall from 960 to 0 agrees
                // only if the date's second changed there, and the rises only if it did not.
                if ((sameSecond && value >= last) || (!sameSecond && value < last)) ++agreeing;
                grew += value > last;
            }
            // Some growth is required, because a column that stands still agrees with every step
            // inside a second.
            if (Mostly(below, pictures.size(), kNearlyAll) && Mostly(agreeing, pictures.size() - 1, kMostFrames) && grew > 0) {
                part = field;
                return true;
            }
        }
    }
    return false;
}

struct Running {
    HeaderField field;
    // None means that no clock was found; LearnClockFields tests this, not the score.
    ClockUnit unit = ClockUnit::None;
    double score = 0;
    double wander = 0;  // how far the steps stray from their median, as a share of it
};

// The unit that makes a step of `step` ticks a picture the most usual rate.
ClockUnit UnitOfStep(double step) {
    // A step of 3600 would mean about 0.28 pictures a second in milliseconds, 25 at 90 kHz and 278
    // in microseconds. Rates outside the limits drop out, and the nearest to the usual one wins.
    // The step must be above zero.
    struct Unit {
        ClockUnit unit;
        double ticks;
    };
    static const Unit kUnits[] = {{ClockUnit::Milliseconds, 1e3}, {ClockUnit::Ticks90kHz, 9e4}, {ClockUnit::Microseconds, 1e6}};
    ClockUnit best = ClockUnit::None;
    double nearest = 1e9;
    for (const Unit& unit : kUnits) {
        const double rate = unit.ticks / step;
        if (rate < kSlowestRate || rate > kFastestRate) continue;
        // The logarithm makes half the usual rate as far off as twice it.
        const double off = std::fabs(std::log(rate / kUsualRate));
        if (off < nearest) nearest = off, best = unit.unit;
    }
    return best;
}

Running FindRunningClock(const StudiedFrames& study, const std::vector<const StudiedFrame*>& pictures, const std::set<size_t>& used) {
    Running best;
    if (pictures.size() < kFewestSteps + 1) return best;
    // Widths fall from 8 to 2, odd ones included. An exact tie keeps the earlier find, so the
    // wider reading stays when its extra bytes never change.
    for (uint8_t width = 8; width >= 2; --width) {
        for (size_t column = 0; column + width <= study.header; ++column) {
            if (!Free(used, column, width)) continue;
            for (int order = 0; order < 2; ++order) {
                const HeaderField field = Field(static_cast<uint8_t>(column), width, order == 1);
                // Shifting a 64-bit value by 64 is undefined, so the full width has its own mask.
                const uint64_t mask = width >= 8 ? ~0ull : (1ull << (width * 8)) - 1;
                std::vector<int64_t> steps;
                for (size_t i = 1; i < pictures.size(); ++i) {
                    // The mask carries a step across the wrap: in two bytes, 65530 to 34 gives 40.
                    const uint64_t step = (field.Read(study.data + pictures[i]->start) - field.Read(study.data + pictures[i - 1]->start)) & mask;
                    // Signed, nearest: a step past half the width is one back.
                    const int64_t wide = static_cast<int64_t>(step);  // 64 bits wrap as two's complement
                    // In two bytes a step back of 40 arrives as 65496, above 32767, and becomes
                    // -40 again.
                    steps.push_back(width >= 8 ? wide : step > mask / 2 ? wide - static_cast<int64_t>(mask) - 1 : wide);
                }
                // nth_element reorders its input, so it works on a copy.
                std::vector<int64_t> sorted = steps;
                std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
                const int64_t median = sorted[sorted.size() / 2];
                // This drops still and falling fields, and keeps the divisions by the median below
                // from meeting zero.
                if (median <= 0) continue;
                // The floor of one tick lets steps of 33 and 34 ms agree at 30 pictures a second.
                const double spread = std::max(1.0, kStepSpread * static_cast<double>(median));
                size_t agreeing = 0;
                for (int64_t step : steps) agreeing += std::fabs(static_cast<double>(step) - static_cast<double>(median)) <= spread;
                // A clock never runs back, but where it wraps (a count within each second does, every second).
                size_t back = 0;
                for (int64_t step : steps) back += step < 0;
                // Of 250 steps, 3 may run back. A count within each second falls about 10 times in
                // that span at 25 pictures a second, so it is left for FindPartOfSecond.
                if (!Mostly(agreeing, steps.size(), kNearlyAll) || back > 1 + steps.size() / 100) continue;
                // A count that moves every picture moves its lowest byte: a
                // reading whose lowest byte stands still is off by a byte.
                const HeaderField lowest = Field(static_cast<uint8_t>(order == 1 ? column + width - 1 : column), 1);
                // For example, a little-endian reading that starts one still byte early turns
                // steps of 40 into 10240, which is still about 98 a second in microseconds.
                bool lowestMoves = false;
                for (size_t i = 1; i < pictures.size() && !lowestMoves; ++i)
                    lowestMoves = lowest.Read(study.data + pictures[i]->start) != lowest.Read(study.data + pictures[0]->start);
                const ClockUnit unit = UnitOfStep(static_cast<double>(median));
                if (unit == ClockUnit::None || !lowestMoves) continue;
                // The most steps that agree; of a tie, the steadiest steps
                // (a reading wider than the clock carries a neighbour's
                // bytes below it, and its steps wander by them).
                double wander = 0;
                for (int64_t step : steps) wander += std::fabs(static_cast<double>(step) - static_cast<double>(median));
                // The mean distance from the median as a share of it: steps of 40, 40 and 44
                // wander by 4 / (3 * 40), about 0.03.
                wander /= static_cast<double>(steps.size()) * static_cast<double>(median);
                const double score = static_cast<double>(agreeing) / static_cast<double>(steps.size());
                if (score > best.score || (score == best.score && wander < best.wander)) best = Running{field, unit, score, wander};
            }
        }
    }
    return best;
}

}  // namespace

void LearnClockFields(const StudiedFrames& study, std::set<size_t>& used, FramingRow& row) {
    const std::vector<const StudiedFrame*> pictures = Pictures(study);
    if (pictures.empty()) return;
    // The running clock first: a date's reading of part of it moves as slowly as a date.
    const Running running = FindRunningClock(study, pictures, used);
    if (running.unit != ClockUnit::None) {
        row.clockUnit = running.unit;
        row.clock = running.field;
        Take(used, running.field.offset, running.field.width);
        // FindDate does not try milliseconds since 1970, so this is the one place they are
        // recognised. The field then gives both clock and date, and no further search is needed.
        if (running.unit == ClockUnit::Milliseconds && ReadsAsDate(study, pictures, DateForm::UnixMilliseconds, running.field)) {
            row.dateForm = DateForm::UnixMilliseconds;
            row.date = running.field;
            return;
        }
    }
    const Date date = FindDate(study, pictures, used);
    // Without a date there are no changes of second to check a part of a second against.
    if (date.form == DateForm::None) return;
    row.dateForm = date.form;
    row.date = date.field;
    // Taken before the next search, so that two bytes of the date cannot be read as its part of a
    // second.
    Take(used, date.field.offset, date.field.width);
    HeaderField part;
    if (running.unit == ClockUnit::None && FindPartOfSecond(study, pictures, date, used, part)) {
        row.clockUnit = ClockUnit::WallClock;
        row.subSecond = part;
        row.subSecondTicks = kPartsOfASecond;
        Take(used, part.offset, part.width);
    }
}

}  // namespace learning
