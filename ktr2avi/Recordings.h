// Which recordings a command line names, and where each one's AVI goes: a
// SOURCE is a recording, or a folder whose *.ktr files are taken (the suffix
// in any case, as the window takes them; with `recursive`, those of its
// subfolders too). The AVI is NAME.avi beside the recording, or in the output
// folder (keeping the subfolders of a recursive search).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Recording {
    std::string source;
    std::string output;
    uint64_t size = 0;
};

// False with `problem` set when a source does not exist or cannot be read.
bool FindRecordings(const std::vector<std::string>& sources, bool recursive, const std::string& outputFolder,
                    std::vector<Recording>& found, std::string& problem);

// The AVI's name for a recording's file name: its last extension replaced.
std::string AviName(const std::string& fileName);
