// How --join groups recordings into channels, and the date and time that
// recorders write into file names. In one folder, recordings whose names
// differ only in their date and time are one channel ("ch03_20231114_221000"
// and "ch03_20231114_224000": "ch03"), and another name stem is another
// channel; names with no date and time, or nothing else, make one channel
// named after their folder (which the join splits by their names where the
// recordings overlap in time: see UndatedChannelOf).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// (The calendar is the library's: DateTimeMs and DateTimeWords.)
// "2023-11-14_221020", for file names.
std::string CivilForName(int64_t ms);
// "YYYY-MM-DD HH:MM:SS" (a "T" for the space, and fractions of a second,
// taken too); false when it is not one.
bool ParseCivil(const std::string& text, int64_t& ms);

// The date and time in a file name (its extension left out): 14 digits, or
// 8 and 6, or six fields of 4-2-2-2-2-2 digits, with one separator or none
// between them. `stem` is the rest of the name without the separators at its
// ends. False when the name holds none.
bool TimeInName(const std::string& fileName, int64_t& ms, std::string& stem);

struct Channel {
    std::string name;  // the stem, or the folder's name
    std::string key;   // what tells it apart: its folder and its stem
    std::vector<size_t> members;  // indexes into the paths grouped
    bool dated = true;  // its names carry a date and time; else the folder names it
};
// The channels of these recordings' paths, in the order first seen.
std::vector<Channel> GroupIntoChannels(const std::vector<std::string>& paths);

// What tells apart the cameras of names without a date: the name without its
// digits and separators ("cam1.ktr", "cam7.ktr": "cam"), and the whole name
// without its extension.
std::string NameWithoutDigits(const std::string& fileName);
std::string NameWithoutExtension(const std::string& fileName);
