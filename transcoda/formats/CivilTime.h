// Seconds since 1970 (UTC) as a calendar date and time of day, without the
// C library's time zone or locale (the proleptic Gregorian calendar).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct CivilTime {
    int64_t year;
    unsigned month, day;  // 1-12, 1-31
    unsigned hour, minute, second;
    unsigned weekday;     // 0 is Sunday
};

inline CivilTime CivilFromSeconds(uint64_t seconds) {
    CivilTime t;
    const int64_t days = static_cast<int64_t>(seconds / 86400);
    const unsigned inDay = static_cast<unsigned>(seconds % 86400);
    t.hour = inDay / 3600;
    t.minute = inDay / 60 % 60;
    t.second = inDay % 60;
    t.weekday = static_cast<unsigned>((days + 4) % 7);  // 1970-01-01 was a Thursday
    const int64_t shifted = days + 719468;             // days since 0000-03-01
    const int64_t era = shifted / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    t.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    t.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    t.year = static_cast<int64_t>(yearOfEra) + era * 400 + (t.month <= 2);
    return t;
}

// The inverse: a date and time of day (UTC) as seconds since 1970; the
// weekday is not read. Dates before 1970 give 0.
inline uint64_t SecondsFromCivil(const CivilTime& t) {
    const int64_t year = t.year - (t.month <= 2);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned monthFromMarch = t.month > 2 ? t.month - 3 : t.month + 9;
    const unsigned dayOfYear = (153 * monthFromMarch + 2) / 5 + t.day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
    if (days < 0) return 0;
    return static_cast<uint64_t>(days) * 86400 + t.hour * 3600u + t.minute * 60u + t.second;
}

inline unsigned DaysInMonth(int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month < 1 || month > 12 ? 0 : kDays[month - 1] + (month == 2 && leap);
}

// Whether a date and time of day exists (no 30 February, no hour 24), from 1970 on.
inline bool IsCivil(const CivilTime& t) {
    return t.year >= 1970 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
           t.hour < 24 && t.minute < 60 && t.second < 60;
}

// "2023-11-14 22:10:20", and with `withMs` "2023-11-14 22:10:20.500": how
// the library and the command line write a date and time. Before 1970 is 1970.
inline std::string CivilText(int64_t ms, bool withMs) {
    if (ms < 0) ms = 0;
    const CivilTime t = CivilFromSeconds(static_cast<uint64_t>(ms / 1000));
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string words = text;
    if (withMs) {
        std::snprintf(text, sizeof text, ".%03u", static_cast<unsigned>(ms % 1000));
        words += text;
    }
    return words;
}
