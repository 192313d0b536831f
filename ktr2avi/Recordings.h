// Which recordings a command line names, and where each one's AVI goes: a
// SOURCE is a recording, or a folder whose *.ktr files are taken (the suffix
// in any case, as the window takes them; with `recursive`, those of its
// subfolders too). The AVI is NAME.avi beside the recording, or in the output
// folder (keeping the subfolders of a recursive search). A list of paths
// (--files-from) names recordings or folders too; a listed recording that
// is missing fails on its own instead of stopping the batch, and a relative
// listed path keeps its folders under the output folder. A named source
// that is missing fails on its own in the same way.
//
// Two recordings never share an output: where two would (a.ktr in two
// folders given to one -o), each keeps the folder it was found in below the
// output folder, and where even that cannot part them, PartSharedOutputs
// says which collide.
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
    // The folder the recording was found in, as named (kept below the output
    // folder when two outputs would collide).
    std::string folder;
};

struct Sources {
    std::vector<std::string> named;   // on the command line
    std::vector<std::string> listed;  // from --files-from
    bool recursive = false;
    std::string outputFolder;
    std::string extension = "avi";  // of the outputs
};

// False with `problem` set when a folder cannot be read.
bool FindRecordings(const Sources& sources, std::vector<Recording>& found, std::string& problem);

// Parts the recordings that would write one output: below the output
// folder, each keeps the folder it was found in (`notes` says which moved);
// false with `problem` set when that does not part them, or when there is no
// output folder to keep them in.
bool PartSharedOutputs(const Sources& sources, std::vector<Recording>& found, std::string& problem,
                       std::vector<std::string>& notes);

// The output's name for a recording's file name: its last extension replaced
// by `extension`, which a name without one gets added ("a" gives "a.avi"). The window
// names its outputs by its own rule (batch/SourceScan: "a" gives "avi"),
// which its users know; the command line, which walks whole trees, keeps
// every name apart instead (two files "a" and "b" would both become "avi").
std::string OutputName(const std::string& fileName, const std::string& extension);
