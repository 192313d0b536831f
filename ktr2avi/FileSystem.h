// The little of the file system the command-line converter needs, on narrow
// paths in the system's own encoding (the ANSI code page on Windows, bytes
// elsewhere), as the conversion library takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// The path separator the system prefers ('\\' on Windows, '/' elsewhere).
char Separator();
bool IsSeparator(char c);
// Whether a byte begins a double-byte character of the Windows code page
// (whose second byte may look like a backslash); never elsewhere.
bool IsLeadByte(unsigned char byte);
// Positions of the separators of a path, characters read whole.
std::vector<size_t> Separators(const std::string& path);
// The last part of a path.
std::string FileName(const std::string& path);
// The path without its last part and the separator before it ("" for a bare name).
std::string FolderOf(const std::string& path);

struct Entry {
    std::string name;
    bool folder = false;
};

// Each system's own part (posix/, win32/):
// What a path is; false when it does not exist.
bool Stat(const std::string& path, bool& folder, uint64_t& size, int64_t& modified);
// Stat's `modified` as milliseconds since 1970 (UTC).
int64_t ModifiedMs(int64_t modified);
// The entries of a folder (without "." and ".."), in the system's order.
bool ListUnsorted(const std::string& folder, std::vector<Entry>& entries);
// Makes one folder (failing when it exists already); a root ("/", "C:") is never made.
void MakeFolder(const std::string& path);
bool IsRoot(const std::string& path);
// The path from the root: a relative one from the current folder ("" when that cannot be told).
std::string Absolute(const std::string& path);
bool IsAbsolute(const std::string& path);
// Why a file cannot be made in a folder that exists, in the system's words ("" when it can).
std::string WhyNoFileIn(const std::string& folder);

// Shared:
// The entries of a folder (without "." and ".."), sorted by name.
bool List(const std::string& folder, std::vector<Entry>& entries);
// Whether a file (not a folder) is at `path`.
bool IsFile(const std::string& path);
// Makes a folder and the folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// Why outputs cannot be written in a folder (made first where missing): the
// system's words about the folder that refuses ("" when they can).
std::string WhyNotWritable(const std::string& folder);

// Where output goes to nothing ("NUL" on Windows, "/dev/null" elsewhere).
std::string NullDevice();

// "a/b" + "c" with one separator between.
std::string Join(const std::string& folder, const std::string& name);
// `path` as it leads from `folder`: an absolute path (or an empty one) as it stands.
std::string From(const std::string& folder, const std::string& path);

}  // namespace fs
