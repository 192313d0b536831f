#include "batch/SourceScan.h"

#include <cctype>

#include "platform/Platform.h"

namespace {

// Windows' wildcard search also matches an entry whose 8.3 short name ends in
// the extension ("report.ktrx" as REPORT~1.KTR); only real names count.
bool EndsWithDotExtension(const std::string& name, const std::string& extension) {
    if (name.size() < extension.size() + 1) return false;
    const size_t start = name.size() - extension.size();
    if (name[start - 1] != '.') return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[start + i])) !=
            std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    DirectorySearch search;
    std::string name;
    if (!search.First(folder + "//*." + extension, name)) return names;
    do {
        if (EndsWithDotExtension(name, extension)) names.push_back(name);
    } while (search.Next(name));
    return names;
}

std::string OutputNameFor(const std::string& fileName) {
    // A dot is never the trail byte of a double-byte character, so a byte search is exact.
    const size_t dot = fileName.rfind('.');
    return (dot == std::string::npos ? std::string() : fileName.substr(0, dot + 1)) + "avi";
}
