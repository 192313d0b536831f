// POSIX stand-ins for the Win32 services, keeping their Windows rules: paths
// use backslashes, the ANSI code page is GBK, and the wildcard search matches
// names without regard to case and never enters sub-folders.
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "platform/Platform.h"
#include "platform/posix/TestHooks.h"

namespace {
std::string g_executablePath;

std::string ToPosixPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool WildcardMatches(const char* mask, const char* name) {
    if (*mask == '\0') return *name == '\0';
    if (*mask == '*') return WildcardMatches(mask + 1, name) || (*name != '\0' && WildcardMatches(mask, name + 1));
    if (*name == '\0') return false;
    if (*mask != '?' && std::tolower(static_cast<unsigned char>(*mask)) != std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return WildcardMatches(mask + 1, name + 1);
}

struct SearchState {
    DIR* directory;
    std::string mask;
};
}  // namespace

namespace platform_test {
void SetExecutablePath(const std::string& path) { g_executablePath = path; }
std::vector<std::string>& LoadAttempts() {
    static std::vector<std::string> attempts;
    return attempts;
}
}  // namespace platform_test

std::string ExecutablePath() { return g_executablePath; }

ModuleHandle LoadLibraryFromPath(const std::string& path) {
    platform_test::LoadAttempts().push_back(path);
    return dlopen(ToPosixPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(ModuleHandle module, const char* name) { return dlsym(module, name); }

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

DirectorySearch::~DirectorySearch() {
    if (auto* state = static_cast<SearchState*>(m_state)) {
        closedir(state->directory);
        delete state;
    }
}

bool DirectorySearch::First(const std::string& pattern, std::string& name) {
    const std::string path = ToPosixPath(pattern);
    // A pattern that starts with two separators is a network name without a
    // server: it names no folder.
    if (path.rfind("//", 0) == 0) return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return false;
    m_state = new SearchState{directory, slash == std::string::npos ? path : path.substr(slash + 1)};
    return Next(name);
}

bool DirectorySearch::Next(std::string& name) {
    auto* state = static_cast<SearchState*>(m_state);
    if (state == nullptr) return false;
    while (dirent* entry = readdir(state->directory)) {
        if (WildcardMatches(state->mask.c_str(), entry->d_name)) {
            name = entry->d_name;
            return true;
        }
    }
    return false;
}
