#include "ktr2avi/Recordings.h"

#include <set>

#include "ktr2avi/FileSystem.h"

namespace {

bool IsRecordingName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return suffix == ".ktr";
}

std::string ParentOf(const std::string& path) {
    const std::vector<size_t> separators = fs::Separators(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back() + 1);
}

struct Search {
    bool recursive;
    std::string outputFolder;
    std::vector<Recording>& found;
    std::set<std::string> seen;

    void Add(const std::string& source, uint64_t size, const std::string& outputFolderOfIt) {
        if (!seen.insert(source).second) return;
        found.push_back({source, fs::Join(outputFolderOfIt, AviName(fs::FileName(source))), size});
    }

    // `relative`: the folder's path below the SOURCE folder, for the output tree.
    bool Folder(const std::string& folder, const std::string& relative, std::string& problem) {
        std::vector<fs::Entry> entries;
        if (!fs::List(folder, entries)) {
            problem = "cannot read the folder " + folder;
            return false;
        }
        const std::string outputHere = outputFolder.empty() ? folder : fs::Join(outputFolder, relative);
        for (const fs::Entry& entry : entries) {
            const std::string path = fs::Join(folder, entry.name);
            if (entry.folder) {
                if (recursive && !Folder(path, fs::Join(relative, entry.name), problem)) return false;
                continue;
            }
            if (!IsRecordingName(entry.name)) continue;
            bool isFolder = false;
            uint64_t size = 0;
            int64_t modified = 0;
            if (fs::Stat(path, isFolder, size, modified)) Add(path, size, outputHere);
        }
        return true;
    }
};

}  // namespace

std::string AviName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".avi";
}

bool FindRecordings(const std::vector<std::string>& sources, bool recursive, const std::string& outputFolder,
                    std::vector<Recording>& found, std::string& problem) {
    Search search{recursive, outputFolder, found, {}};
    for (const std::string& source : sources) {
        bool folder = false;
        uint64_t size = 0;
        int64_t modified = 0;
        if (source.empty() || !fs::Stat(source, folder, size, modified)) {
            problem = "no such file or folder: " + source;
            return false;
        }
        if (!folder) {
            search.Add(source, size, outputFolder.empty() ? ParentOf(source) : outputFolder);
        } else if (!search.Folder(source, "", problem)) {
            return false;
        }
    }
    return true;
}
