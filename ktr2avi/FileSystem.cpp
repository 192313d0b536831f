/*
 * Builds path handling and folder making on top of the few calls each system supplies. Splitting
 * and joining go through Separators, which reads double-byte characters whole, so a second byte
 * that looks like a backslash does not cut a name. WhyNotWritable uses MakeFolders first and
 * explains a refusal only when that fails.
 */
#include "ktr2avi/FileSystem.h"

#include <algorithm>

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

std::string FolderOf(const std::string& path) {
    const std::vector<size_t> separators = Separators(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back());
}

bool List(const std::string& folder, std::vector<Entry>& entries) {
    if (!ListUnsorted(folder, entries)) return false;
    // Sorting by bytes makes the result independent of the system's order; "cam10" comes before
    // "cam2".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

std::string From(const std::string& folder, const std::string& path) {
    return path.empty() || IsAbsolute(path) ? path : Join(folder, path);
}

bool IsFile(const std::string& path) {
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    return Stat(path, folder, size, modified) && !folder;
}

bool MakeFolders(const std::string& path) {
    // Each prefix that ends before a separator, then the whole path.
    std::vector<size_t> ends = Separators(path);
    // For "a/b/c" the ends give "a", "a/b" and "a/b/c", so each folder is made after the one that
    // holds it.
    ends.push_back(path.size());
    for (const size_t end : ends) {
        const std::string part = path.substr(0, end);
        if (!IsRoot(part)) MakeFolder(part);  // fails when it exists: seen below
    }
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    // The answer comes from looking at the path, not from MakeFolder, so folders that were there
    // before count as success.
    return Stat(path, folder, size, modified) && folder;
}

std::string WhyNotWritable(const std::string& folder) {
    bool isFolder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    // An empty folder stands for the current one and is not made.
    if (folder.empty() || (Stat(folder, isFolder, size, modified) && isFolder)) return WhyNoFileIn(folder);
    if (MakeFolders(folder)) return WhyNoFileIn(folder);
    // The nearest folder above that exists is the one that refuses.
    const std::vector<size_t> separators = Separators(folder);
    // Walks from the deepest parent upwards; `i-- > 0` tests before it subtracts, so the unsigned
    // index does not wrap.
    for (size_t i = separators.size(); i-- > 0;) {
        // A separator at position 0 is kept, since cutting before it would leave nothing:
        // "/data/x" is tried as "/data", then "/".
        const std::string above = folder.substr(0, separators[i] + (separators[i] == 0 ? 1 : 0));
        if (above.empty() || !Stat(above, isFolder, size, modified)) continue;
        // A file standing where a folder is needed is told apart from a folder that refuses.
        if (!isFolder) return above + " is not a folder";
        const std::string why = WhyNoFileIn(above);
        return "cannot make folders in " + above + (why.empty() ? "" : ": " + why);
    }
    const std::string why = WhyNoFileIn("");
    return "cannot make folders here" + (why.empty() ? "" : ": " + why);
}

std::string NullDevice() { return Separator() == '\\' ? "NUL" : "/dev/null"; }

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const std::vector<size_t> separators = Separators(folder);
    // The last separator's position is compared rather than the last byte, which may be the second
    // half of a double-byte character.
    if (!separators.empty() && separators.back() == folder.size() - 1) return folder + name;
    return folder + Separator() + name;
}

}  // namespace fs
