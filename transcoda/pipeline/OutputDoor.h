// The door every output goes through: written as NAME.converting beside its
// place (registered so that it is removed if the process ends meanwhile),
// put in place only when complete (an older file of that name is replaced
// only then), removed on failure or stop.
#pragma once

#include <string>

#include "transcoda/io/Files.h"

class OutputDoor {
public:
    OutputDoor() = default;
    ~OutputDoor() { Discard(); }
    OutputDoor(const OutputDoor&) = delete;
    OutputDoor& operator=(const OutputDoor&) = delete;

    // Makes the temporary file for `output` (a stale one from a crash is replaced).
    bool Open(const std::string& output);
    // Opens the file Open made to be written, never making it anew: when
    // the process began to end meanwhile and removed it, it stays removed.
    bool Reopen(OutputFile& file) const { return m_open && file.Reopen(m_temporary); }
    // Renames the complete file to `output` (Open's, or a name known only
    // now); false when it cannot be put there or the process is ending.
    bool PutInPlace(const std::string& output);
    // Removes the temporary file, if any.
    void Discard();

    // The suffix of a file being written.
    static constexpr const char* kTemporarySuffix = ".converting";

private:
    std::string m_temporary;  // stays alive while registered
    int m_slot = -1;          // in the registry of files removed at process exit
    bool m_open = false;
};
