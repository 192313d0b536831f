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

    // Makes the temporary file for `output` (a stale one from a crash is
    // replaced) and opens `file` on it, once: should the process begin to end
    // meanwhile and remove it, what is written after goes to no file of that name.
    bool Open(const std::string& output, OutputFile& file);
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
