#include <windows.h>

#include "ktr2avi/FileSystem.h"

namespace fs {

char Separator() { return '\\'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

int64_t ModifiedMs(int64_t modified) {
    constexpr int64_t kFrom1601To1970 = 116444736000000000;  // in 100 ns
    return (modified - kFrom1601To1970) / 10000;
}

bool Stat(const std::string& path, bool& folder, uint64_t& size, int64_t& modified) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    modified = static_cast<int64_t>(static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                    info.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool ListUnsorted(const std::string& folder, std::vector<Entry>& entries) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(Join(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return true;
}

void MakeFolder(const std::string& path) { ::CreateDirectoryA(path.c_str(), nullptr); }
bool IsRoot(const std::string& path) { return path.empty() || (path.size() == 2 && path[1] == ':'); }

bool IsAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) ||
           (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

std::string Absolute(const std::string& path) {
    if (IsAbsolute(path)) return path;
    char full[4096];
    const DWORD length = ::GetFullPathNameA(path.empty() ? "." : path.c_str(), sizeof full, full, nullptr);
    return length == 0 || length >= sizeof full ? "" : std::string(full, length);
}

std::string WhyNoFileIn(const std::string& folder) {
    char name[MAX_PATH + 16];
    if (::GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "k2a", 0, name) != 0) {
        ::DeleteFileA(name);
        return "";
    }
    const DWORD error = ::GetLastError();
    char words[512] = {};
    if (::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, words,
                         sizeof words, nullptr) == 0)
        return "system error " + std::to_string(error);
    std::string text = words;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace fs
