// Which recordings a command line names, and where each one's AVI goes: a
// SOURCE is a recording, or a folder whose *.ktr files are taken (the suffix
// in any case, as the window takes them; with `recursive`, those of its
// subfolders too). The AVI is NAME.avi beside the recording, or in the output
// folder (keeping the subfolders of a recursive search). A list of paths
// (--files-from) names recordings or folders too; a listed recording that
// is missing fails on its own instead of stopping the batch, and a relative
// listed path keeps its folders under the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Recording {
    std::string source;
    std::string output;
    uint64_t size = 0;
    // The path the work is split by: below the SOURCE folder it was found
    // in, else as named.
    std::string relative;
};

struct Sources {
    std::vector<std::string> named;   // on the command line
    std::vector<std::string> listed;  // from --files-from
    bool recursive = false;
    std::string outputFolder;
    std::string extension = "avi";  // of the outputs
};

// False with `problem` set when a named source does not exist or a folder
// cannot be read.
bool FindRecordings(const Sources& sources, std::vector<Recording>& found, std::string& problem);

// The output's name for a recording's file name: its last extension replaced
// by `extension`, which a name without one gets added ("a" gives "a.avi"). The window
// names its outputs by its own rule (batch/SourceScan: "a" gives "avi"),
// which its users know; the command line, which walks whole trees, keeps
// every name apart instead (two files "a" and "b" would both become "avi").
std::string OutputName(const std::string& fileName, const std::string& extension);
