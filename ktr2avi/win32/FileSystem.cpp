#include <windows.h>

#include <algorithm>

#include "ktr2avi/FileSystem.h"

namespace fs {

char Separator() { return '\\'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

bool Stat(const std::string& path, bool& folder, uint64_t& size, int64_t& modified) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    modified = static_cast<int64_t>(static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                    info.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool List(const std::string& folder, std::vector<Entry>& entries) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(Join(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

bool MakeFolders(const std::string& path) {
    // Each prefix that ends before a separator, then the whole path ("C:" itself is skipped).
    std::vector<size_t> ends = Separators(path);
    ends.push_back(path.size());
    for (const size_t end : ends) {
        const std::string part = path.substr(0, end);
        if (part.empty() || (part.size() == 2 && part[1] == ':')) continue;  // the root, a drive
        ::CreateDirectoryA(part.c_str(), nullptr);  // fails when it exists: seen below
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace fs
