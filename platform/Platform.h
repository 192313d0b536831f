// Operating-system services behind one seam: Win32 in the product, POSIX in
// the native test build.
#pragma once

#include <string>

typedef void* ModuleHandle;

// The running executable's full path, read into a zero-filled 2048-byte
// buffer; empty when it can't be read.
std::string ExecutablePath();

// Loads a library from a full path; null when it can't be loaded.
ModuleHandle LoadLibraryFromPath(const std::string& path);
// The address of the export with exactly this name; null when there is none.
void* FindExport(ModuleHandle module, const char* name);

// Whether a byte starts a double-byte character in the ANSI code page.
bool IsLeadByte(unsigned char byte);

// The C runtime's wildcard directory search: the bare names of the entries
// that match a pattern such as "folder//*.ktr".
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // False when nothing matches or the pattern names no folder.
    bool First(const std::string& pattern, std::string& name);
    bool Next(std::string& name);

private:
    void* m_state = nullptr;
};
