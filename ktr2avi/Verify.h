// ktr2avi --verify REPORT.json: custody after a copy. Every file a --hash
// report names is hashed again (each recording, each output) and the
// pictures' digest of each converted recording is taken again from the
// recording, as the conversion keeps its pictures; each is said to match,
// differ or be missing. Relative paths lead from where the command ran;
// after a copy elsewhere, from the folder it went to.
#pragma once

#include <string>

struct Verified {
    size_t matching = 0, differing = 0, missing = 0;
    bool Clean() const { return differing == 0 && missing == 0; }
};

// Prints a line for each hash checked; false with `problem` set when the
// report cannot be read or names no hash.
// `copiedTo`: the folder the files were copied to ("" where they stayed).
bool VerifyReport(const std::string& report, const std::string& copiedTo, Verified& verified, std::string& problem);
