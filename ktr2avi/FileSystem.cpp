#include "ktr2avi/FileSystem.h"

#include "platform/Characters.h"

namespace fs {

std::vector<size_t> Separators(const std::string& path) {
    std::vector<size_t> found;
    ForEachCharacter(path, IsLeadByte, [&](size_t at) {
        if (IsSeparator(path[at])) found.push_back(at);
    });
    return found;
}

std::string FileName(const std::string& path) {
    const std::vector<size_t> separators = Separators(path);
    return separators.empty() ? path : path.substr(separators.back() + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const std::vector<size_t> separators = Separators(folder);
    if (!separators.empty() && separators.back() == folder.size() - 1) return folder + name;
    return folder + Separator() + name;
}

}  // namespace fs
