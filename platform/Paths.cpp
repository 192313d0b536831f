#include "platform/Paths.h"

#include "platform/Characters.h"
#include "platform/Platform.h"

size_t FindLastBackslash(const std::string& path) {
    size_t last = std::string::npos;
    ForEachCharacter(path, IsLeadByte, [&](size_t at) {
        if (path[at] == '\\') last = at;
    });
    return last;
}

std::string DirectoryPart(const std::string& path) {
    const size_t slash = FindLastBackslash(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileTitle(const std::string& path) {
    const size_t slash = FindLastBackslash(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}
