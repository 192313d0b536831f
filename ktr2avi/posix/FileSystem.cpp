#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ktr2avi/FileSystem.h"

namespace fs {

char Separator() { return '/'; }
bool IsSeparator(char c) { return c == '/'; }
bool IsLeadByte(unsigned char) { return false; }

int64_t ModifiedMs(int64_t modified) { return modified / 1000000; }

bool Stat(const std::string& path, bool& folder, uint64_t& size, int64_t& modified) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    folder = S_ISDIR(info.st_mode);
    size = static_cast<uint64_t>(info.st_size);
    modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool ListUnsorted(const std::string& folder, std::vector<Entry>& entries) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = false;
        uint64_t size;
        int64_t modified;
        if (!Stat(Join(folder, name), isFolder, size, modified)) continue;
        entries.push_back({name, isFolder});
    }
    ::closedir(dir);
    return true;
}

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }
bool IsRoot(const std::string& path) { return path.empty(); }

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string Absolute(const std::string& path) {
    if (IsAbsolute(path)) return path;
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return "";
    const std::string folder = here;
    std::free(here);
    return path.empty() || path == "." ? folder : Join(folder, path);
}

std::string WhyNoFileIn(const std::string& folder) {
    std::string name = Join(folder.empty() ? "." : folder, ".ktr2avi-XXXXXX");
    const int made = ::mkstemp(&name[0]);
    if (made < 0) return std::strerror(errno);
    ::close(made);
    ::unlink(name.c_str());
    return "";
}

}  // namespace fs
