/*
 * Turns calendar times into milliseconds and back, finds them in text and file names, and groups
 * paths by what a name holds besides its time. ParseCivil and TimeInName both read digits through
 * ReadFields, check the ranges themselves and hand the fields to CivilMs; CivilWords goes the
 * other way. GroupIntoChannels builds on TimeInName. No state is kept between calls.
 */
#include "ktr2avi/Channels.h"

#include <cstdio>
#include <map>

#include "ktr2avi/FileSystem.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameSeparator(char c) { return c == '_' || c == '-' || c == '.' || c == ' ' || c == 'T' || c == ':'; }

// Reads fields of 4, 2, 2, 2, 2, 2 digits from `at`, one separator or none
// between them; `end` is where they end.
bool ReadFields(const std::string& name, size_t at, int fields[6], size_t& end) {
    static const int kWidths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        // One separator at most is stepped over, so "2023--11" fails at the second dash.
        if (i > 0 && at < name.size() && IsNameSeparator(name[at])) ++at;
        int value = 0;
        for (int d = 0; d < kWidths[i]; ++d, ++at) {
            if (at >= name.size() || !IsDigit(name[at])) return false;
            value = value * 10 + (name[at] - '0');
        }
        fields[i] = value;
    }
    end = at;
    // A digit right after the seconds refuses the match, so 14 digits are not cut out of a run of
    // 15.
    return end >= name.size() || !IsDigit(name[end]);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string FolderOf(const std::string& path) {
    const std::vector<size_t> separators = fs::Separators(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back());
}

}  // namespace

// Years are counted from March, which puts a leap day last in its year; January and February
// belong to the year before. Ranges are not checked here: 31 February 2023 comes out as 3 March.
int64_t CivilMs(int64_t year, int month, int day, int hour, int minute, int second) {
    // Days since 1970 in the proleptic Gregorian calendar.
    const int64_t y = year - (month <= 2);
    // Rounds down, as division alone rounds toward zero: y = -1 gives era -1 and yearOfEra 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Days before the month, counted from March: 0 for March, 31 for April, 245 for November.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days. 2023-11-14 gives era 5 and dayOfEra 8658, so day 19675.
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000 + static_cast<int64_t>(second) * 1000;
}

std::string CivilWords(int64_t ms) {
    // Rounds down, so that inDay is not negative: -1 ms is day -1 with 86399999 ms in it.
    const int64_t days = (ms >= 0 ? ms : ms - 86399999) / 86400000;
    const int64_t inDay = ms - days * 86400000;
    // The date back from the day count (the inverse of CivilMs).
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    // Leap days are taken out before dividing, so that the last day of an era stays in its year:
    // day 146096 gives 145999 / 365 = 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March: day 258 gives mp 8, hence day 14 of month 11.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(inDay / 3600000),
                  static_cast<long long>(inDay / 60000 % 60), static_cast<long long>(inDay / 1000 % 60),
                  static_cast<long long>(inDay % 1000));
    return text;
}

std::string CivilForName(int64_t ms) {
    const std::string words = CivilWords(ms);  // "2023-11-14 22:10:20.500"
    // The cuts hold while the year takes four characters; the milliseconds are dropped.
    return words.substr(0, 10) + "_" + words.substr(11, 2) + words.substr(14, 2) + words.substr(17, 2);
}

bool ParseCivil(const std::string& text, int64_t& ms) {
    int fields[6];
    size_t end = 0;
    // ReadFields takes several separators or none, so the exact ones are checked after it. The
    // size test comes first to keep the indexes inside the text.
    if (text.size() < 19 || !ReadFields(text, 0, fields, end) || end != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return false;
    int64_t fraction = 0;
    if (end < text.size()) {
        // ".5", ".500": a fraction of a second, to the millisecond.
        if (text[end] != '.' || end + 1 == text.size()) return false;
        int64_t scale = 100;
        for (size_t i = end + 1; i < text.size(); ++i, scale /= 10) {
            if (!IsDigit(text[i])) return false;
            // By the fourth digit scale is 0: ".1239" gives 123, though each digit is still
            // checked.
            fraction += (text[i] - '0') * scale;
        }
    }
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 || fields[4] > 59 ||
        fields[5] > 59)
        return false;
    ms = CivilMs(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]) + fraction;
    return true;
}

bool TimeInName(const std::string& fileName, int64_t& ms, std::string& stem) {
    const size_t dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    for (size_t at = 0; at < name.size(); ++at) {
        // Starts only where a run of digits begins, not in the middle of a longer number.
        if (!IsDigit(name[at]) || (at > 0 && IsDigit(name[at - 1]))) continue;
        int f[6];
        size_t end = 0;
        if (!ReadFields(name, at, f, end)) continue;
        if (f[0] < 1970 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59) continue;
        ms = CivilMs(f[0], f[1], f[2], f[3], f[4], f[5]);
        size_t before = at, after = end;
        while (before > 0 && IsNameSeparator(name[before - 1])) --before;
        while (after < name.size() && IsNameSeparator(name[after])) ++after;
        const std::string left = name.substr(0, before), right = name.substr(after);
        // "cam_20231114_221000_east" leaves "cam_east"; a name that is only a time leaves an empty
        // stem.
        stem = left + (!left.empty() && !right.empty() ? "_" : "") + right;
        return true;
    }
    return false;
}

std::vector<Channel> GroupIntoChannels(const std::vector<std::string>& paths) {
    std::vector<Channel> channels;
    std::map<std::string, size_t> byKey;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string folder = FolderOf(paths[i]);
        int64_t ms = 0;
        std::string stem;
        const bool timed = TimeInName(fs::FileName(paths[i]), ms, stem) && !stem.empty();
        std::string name = timed ? stem : fs::FileName(folder);
        if (name.empty() || name == "." || name == "..") name = "recordings";
        // Files without a usable stem share the key that has nothing after the line feed. Lower
        // makes "Cam1" and "cam1" one channel, named as first seen.
        const std::string key = folder + '\n' + (timed ? Lower(stem) : std::string());
        const auto found = byKey.find(key);
        if (found == byKey.end()) {
            byKey[key] = channels.size();
            channels.push_back({name, key, {i}});
        } else {
            channels[found->second].members.push_back(i);
        }
    }
    return channels;
}
