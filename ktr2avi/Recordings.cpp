/*
 * Turns the sources given on the command line and in a list into one list of recordings, each with
 * its output path, size and relative path. FindRecordings walks the named sources first and the
 * listed ones after, and passes them to a Search, which descends into folders and drops paths it
 * has already seen. Named sources must exist, while a listed path that does not is kept. The
 * relative path is what the batch's shards are chosen by.
 */
#include "ktr2avi/Recordings.h"

#include <set>

#include "ktr2avi/FileSystem.h"

namespace {

// Looks at the last four characters, ignoring ASCII case, so "CH03.KTR" passes. Only folder
// entries are tested; a file named outright is taken whatever its ending.
bool IsRecordingName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return suffix == ".ktr";
}

// Keeps the trailing separator: "rec/ch03.ktr" gives "rec/", and a bare file name gives "".
std::string ParentOf(const std::string& path) {
    const std::vector<size_t> separators = fs::Separators(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back() + 1);
}

struct Search {
    bool recursive;
    std::string outputFolder;
    std::string extension;
    std::vector<Recording>& found;
    std::set<std::string> seen;

    void Add(const std::string& source, uint64_t size, const std::string& outputFolderOfIt, const std::string& relative) {
        // Paths are compared as text and the first mention wins, so a file named both directly and
        // through its folder is converted once.
        if (!seen.insert(source).second) return;
        found.push_back({source, fs::Join(outputFolderOfIt, OutputName(fs::FileName(source), extension)), size, relative});
    }

    // `relative`: the folder's path below the SOURCE folder, for the output tree.
    bool Folder(const std::string& folder, const std::string& relative, std::string& problem) {
        std::vector<fs::Entry> entries;
        if (!fs::List(folder, entries)) {
            problem = "cannot read the folder " + folder;
            return false;
        }
        // Without an output folder the output lands beside its recording; with one, the subfolders
        // are repeated there. With "out", rec/day1/ch03.ktr found under the source "rec" goes to
        // out/day1.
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
            // An entry that cannot be examined, such as one deleted since the listing, is passed
            // over without ending the search.
            if (fs::Stat(path, isFolder, size, modified)) Add(path, size, outputHere, fs::Join(relative, entry.name));
        }
        return true;
    }
};

}  // namespace

// Replaces what follows the last dot: "a.b.ktr" with "mp4" gives "a.b.mp4". A name without a dot
// just gains the extension.
std::string OutputName(const std::string& fileName, const std::string& extension) {
    const size_t dot = fileName.rfind('.');
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + "." + extension;
}

bool FindRecordings(const Sources& sources, std::vector<Recording>& found, std::string& problem) {
    Search search{sources.recursive, sources.outputFolder, sources.extension, found, {}};
    const std::string& output = sources.outputFolder;
    for (const std::string& source : sources.named) {
        bool folder = false;
        uint64_t size = 0;
        int64_t modified = 0;
        if (source.empty() || !fs::Stat(source, folder, size, modified)) {
            problem = "no such file or folder: " + source;
            return false;
        }
        if (!folder) {
            search.Add(source, size, output.empty() ? ParentOf(source) : output, source);
        } else if (!search.Folder(source, "", problem)) {
            return false;
        }
    }
    for (const std::string& entry : sources.listed) {
        bool folder = false;
        uint64_t size = 0;
        int64_t modified = 0;
        const bool exists = fs::Stat(entry, folder, size, modified);
        if (exists && folder) {
            if (!search.Folder(entry, "", problem)) return false;
            continue;
        }
        // A relative path keeps its folders under the output folder.
        const bool relative = !fs::IsSeparator(entry[0]) && !(entry.size() > 1 && entry[1] == ':');
        const std::string outputHere = output.empty() ? ParentOf(entry)
                                       : relative     ? fs::Join(output, ParentOf(entry))
                                                      : output;
        // A missing path is added with size 0, so one stale line in a list does not stop the rest.
        search.Add(entry, exists ? size : 0, outputHere, entry);
    }
    return true;
}
