/*
 * Works out from path strings alone which recordings belong together. ReadFields takes the digits
 * of a date and time out of a text; ParseCivil holds them to one fixed layout, while TimeInName
 * looks for them anywhere in a file name and gives back what surrounds them as the stem.
 * GroupIntoChannels builds a key from folder and stem for each path and collects the paths'
 * indexes under it, so its result refers to the caller's list by position.
 */
#include "ktr2avi/Channels.h"

#include <cstdio>
#include <map>

#include "ktr2avi/FileSystem.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameSeparator(char c) { return c == '_' || c == '-' || c == '.' || c == ' ' || c == 'T' || c == ':'; }

// Reads fields of 4, 2, 2, 2, 2, 2 digits from `at`, one separator or none
// between them; `end` is where they end.
bool ReadFields(const std::string& name, size_t at, int fields[6], size_t& end) {
    static const int kWidths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        // At most one separator is passed over: "20231114221020" and "2023-11-14_22.10.20" read
        // alike, but a second separator in a row fails the digit test below.
        if (i > 0 && at < name.size() && IsNameSeparator(name[at])) ++at;
        int value = 0;
        for (int d = 0; d < kWidths[i]; ++d, ++at) {
            if (at >= name.size() || !IsDigit(name[at])) return false;
            value = value * 10 + (name[at] - '0');
        }
        fields[i] = value;
    }
    end = at;
    // A digit straight after the seconds means a longer number, not a time: "202311142210201" is
    // refused.
    return end >= name.size() || !IsDigit(name[end]);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string CivilForName(int64_t ms) {
    const std::string words = DateTimeWords(ms, false);  // "2023-11-14 22:10:20"
    return words.substr(0, 10) + "_" + words.substr(11, 2) + words.substr(14, 2) + words.substr(17, 2);
}

bool ParseCivil(const std::string& text, int64_t& ms) {
    int fields[6];
    size_t end = 0;
    // ReadFields lets separators vary or be absent, so the layout is pinned here: 14 digits and
    // five separators end at 19. The size test comes first because the fixed positions are indexed
    // without a check.
    if (text.size() < 19 || !ReadFields(text, 0, fields, end) || end != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return false;
    int64_t fraction = 0;
    if (end < text.size()) {
        // ".5", ".500": a fraction of a second, to the millisecond.
        if (text[end] != '.' || end + 1 == text.size()) return false;
        // ".25" adds 2 * 100 + 5 * 10 = 250 ms. From the fourth digit on the scale is 0, so
        // further digits must still be digits but add nothing.
        int64_t scale = 100;
        for (size_t i = end + 1; i < text.size(); ++i, scale /= 10) {
            if (!IsDigit(text[i])) return false;
            fraction += (text[i] - '0') * scale;
        }
    }
    if (!DateTimeMs(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], ms)) return false;
    ms += fraction;
    return true;
}

bool TimeInName(const std::string& fileName, int64_t& ms, std::string& stem) {
    const size_t dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    for (size_t at = 0; at < name.size(); ++at) {
        // Only the first digit of a run is tried, so no date is picked out of the middle of a
        // longer number. In "ch03_20231114_221000" the try at "03" fails at the underscore and the
        // one at "2023" succeeds, leaving "ch03".
        if (!IsDigit(name[at]) || (at > 0 && IsDigit(name[at - 1]))) continue;
        int f[6];
        size_t end = 0;
        if (!ReadFields(name, at, f, end)) continue;
        if (!DateTimeMs(f[0], f[1], f[2], f[3], f[4], f[5], ms)) continue;
        size_t before = at, after = end;
        while (before > 0 && IsNameSeparator(name[before - 1])) --before;
        while (after < name.size() && IsNameSeparator(name[after])) ++after;
        const std::string left = name.substr(0, before), right = name.substr(after);
        // Text on both sides is joined by one underscore, whatever separators stood there:
        // "a-20231114221000-b" gives "a_b".
        stem = left + (!left.empty() && !right.empty() ? "_" : "") + right;
        return true;
    }
    return false;
}

std::vector<Channel> GroupIntoChannels(const std::vector<std::string>& paths) {
    std::vector<Channel> channels;
    std::map<std::string, size_t> byKey;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string folder = fs::FolderOf(paths[i]);
        int64_t ms = 0;
        std::string stem;
        // A name that is nothing but a date and time has an empty stem, so it counts as undated
        // and goes to its folder's channel.
        const bool timed = TimeInName(fs::FileName(paths[i]), ms, stem) && !stem.empty();
        std::string name = timed ? stem : fs::FileName(folder);
        if (name.empty() || name == "." || name == "..") name = "recordings";
        // Undated names end their key with an empty stem, which a dated name cannot have, so the
        // two kinds stay apart within a folder. Case is folded in the key only: the channel shows
        // the spelling seen first.
        const std::string key = folder + '\n' + (timed ? Lower(stem) : std::string());
        const auto found = byKey.find(key);
        if (found == byKey.end()) {
            byKey[key] = channels.size();
            channels.push_back({name, key, {i}, timed});
        } else {
            channels[found->second].members.push_back(i);
        }
    }
    return channels;
}

std::string NameWithoutExtension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A leading dot is not taken for an extension: ".ktr" stays whole rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string NameWithoutDigits(const std::string& fileName) {
    std::string kept;
    for (const char c : NameWithoutExtension(fileName))
        if (!IsDigit(c) && c != '_' && c != '-' && c != '.' && c != ' ') kept += c;
    return kept;
}
