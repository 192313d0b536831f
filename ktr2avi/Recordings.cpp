/*
 * Turns the sources of a command line into a flat list of recordings, each with its output path,
 * and then settles outputs that would collide. FindRecordings comes first and fills the list
 * through a Search, which walks folders and drops repeated sources. PartSharedOutputs then works
 * on that finished list, grouping recordings by output and rewriting the outputs of those that
 * clash. Both return false at the first problem they cannot get past, with the text for the user
 * in `problem`.
 */
#include "ktr2avi/Recordings.h"

#include <algorithm>
#include <map>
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

// Keeps the closing separator: "a/b.ktr" gives "a/", and a bare "b.ktr" gives an empty string.
std::string ParentOf(const std::string& path) {
    const std::vector<size_t> separators = fs::Separators(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back() + 1);
}

// The state of one FindRecordings call. `found` refers to the caller's vector, so results appear
// there as the walk goes on, and `seen` spans named and listed sources alike.
struct Search {
    bool recursive;
    std::string outputFolder;
    std::string extension;
    std::vector<Recording>& found;
    std::set<std::string> seen;

    void Add(const std::string& source, uint64_t size, const std::string& outputFolderOfIt, const std::string& relative,
             const std::string& folder) {
        // Sources are compared by their exact text and the first one wins, so a file named alone
        // and met again under the same path in a folder is converted once.
        if (!seen.insert(source).second) return;
        found.push_back({source, fs::Join(outputFolderOfIt, OutputName(fs::FileName(source), extension)), size, relative,
                         folder});
    }

    // `relative`: the folder's path below the SOURCE folder, for the output tree.
    bool Folder(const std::string& folder, const std::string& relative, std::string& problem) {
        std::vector<fs::Entry> entries;
        if (!fs::List(folder, entries)) {
            problem = "cannot read the folder " + folder;
            return false;
        }
        // With the output folder "out", a recording found in x/y below the source folder goes to
        // out/x/y; without one it stays beside its source.
        const std::string outputHere = outputFolder.empty() ? folder : fs::Join(outputFolder, relative);
        for (const fs::Entry& entry : entries) {
            const std::string path = fs::Join(folder, entry.name);
            if (entry.folder) {
                // An unreadable subfolder ends the whole search, not just its own branch; what was
                // added before it stays in `found`.
                if (recursive && !Folder(path, fs::Join(relative, entry.name), problem)) return false;
                continue;
            }
            // The suffix is tested only for files met in a folder. A file named or listed directly
            // is taken whatever its suffix.
            if (!IsRecordingName(entry.name)) continue;
            bool isFolder = false;
            uint64_t size = 0;
            int64_t modified = 0;
            // An entry that cannot be examined is passed over without a message, unlike a source
            // the user gave by name.
            if (fs::Stat(path, isFolder, size, modified))
                Add(path, size, outputHere, fs::Join(relative, entry.name), folder);
        }
        return true;
    }
};

// The folders of a path, without its root, drive, "." or "..".
std::vector<std::string> FoldersOf(const std::string& path) {
    std::vector<std::string> folders;
    size_t from = 0;
    std::vector<size_t> ends = fs::Separators(path);
    // The end of the path closes the last part, which no separator does. "C:\rec\day1\" gives
    // "rec" and "day1": the drive is dropped for its colon, and the empty part after the last
    // separator is dropped too.
    ends.push_back(path.size());
    for (const size_t end : ends) {
        const std::string part = path.substr(from, end - from);
        if (!part.empty() && part != "." && part != ".." && part.back() != ':') folders.push_back(part);
        from = end + 1;
    }
    return folders;
}

// Outputs that are one file where the system ignores case (Windows) are one output.
std::string OutputKey(const std::string& output) {
    // The backslash as separator stands for Windows here. Elsewhere two outputs that differ only
    // in case are two files and must keep separate keys.
    if (fs::Separator() != '\\') return output;
    std::string key = output;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return key;
}

// Groups hold indices into `found`, so they are valid only while that vector keeps its order and
// size. Outputs with a single recording are left out, which makes an empty map mean no collision.
std::map<std::string, std::vector<size_t>> OutputsShared(const std::vector<Recording>& found) {
    std::map<std::string, std::vector<size_t>> byOutput, shared;
    for (size_t i = 0; i < found.size(); ++i) byOutput[OutputKey(found[i].output)].push_back(i);
    for (auto& output : byOutput)
        if (output.second.size() > 1) shared.insert(std::move(output));
    return shared;
}

}  // namespace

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
        // A missing recording fails on its own when its turn comes.
        const bool exists = !source.empty() && fs::Stat(source, folder, size, modified);
        // A missing source takes the same way as a file, with size 0, so that it still gets an
        // entry in the list.
        if (!exists || !folder) {
            search.Add(source, exists ? size : 0, output.empty() ? ParentOf(source) : output, source, ParentOf(source));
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
        search.Add(entry, exists ? size : 0, outputHere, entry, ParentOf(entry));
    }
    return true;
}

bool PartSharedOutputs(const Sources& sources, std::vector<Recording>& found, std::string& problem,
                       std::vector<std::string>& notes) {
    const std::string& outputFolder = sources.outputFolder;
    // Grouped before anything is changed, so the usual case without collisions leaves outputs and
    // notes untouched.
    std::map<std::string, std::vector<size_t>> shared = OutputsShared(found);
    if (shared.empty()) return true;
    if (!outputFolder.empty()) {
        for (const auto& output : shared) {
            // The folders they were found in, less those they all share.
            std::vector<std::vector<std::string>> folders;
            for (const size_t i : output.second) folders.push_back(FoldersOf(found[i].folder));
            // Counts the leading folders common to the whole group. For rec/day1 and rec/day2 it
            // is 1, so the outputs become out/day1/a.avi and out/day2/a.avi. The size test stops
            // the count at the shortest list; equal lists leave no folder to keep, and the
            // collision remains.
            size_t shared_ = 0;
            while (std::all_of(folders.begin(), folders.end(), [&](const std::vector<std::string>& f) {
                return f.size() > shared_ && f[shared_] == folders[0][shared_];
            }))
                ++shared_;
            std::string names;
            for (size_t k = 0; k < output.second.size(); ++k) {
                Recording& recording = found[output.second[k]];
                std::string kept = outputFolder;
                for (size_t f = shared_; f < folders[k].size(); ++f) kept = fs::Join(kept, folders[k][f]);
                // Built anew from the output folder, not added to the earlier output, since the
                // recording's folder already includes the subfolders of the search.
                recording.output = fs::Join(kept, OutputName(fs::FileName(recording.source), sources.extension));
                names += (names.empty() ? "" : ", ") + recording.source;
            }
            notes.push_back(names + (output.second.size() == 2 ? " would both" : " would all") + " be written to " + output.first +
                            ": each keeps its folder below " + outputFolder);
        }
        // Grouped again because equal folders part nothing, and because a new output may meet that
        // of a recording outside its old group.
        shared = OutputsShared(found);
        if (shared.empty()) return true;
    }
    // The message names just the first two recordings of the first group, even when more collide.
    const auto& first = *shared.begin();
    problem = found[first.second[0]].source + " and " + found[first.second[1]].source + " would both be written to " +
              found[first.second[0]].output + (outputFolder.empty() ? "; give an output folder with -o" : "") +
              " (rename one of them, or convert them apart)";
    return false;
}
