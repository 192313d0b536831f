/*
 * Reads a whole list of paths into memory, from a file or standard input, then cuts it at the
 * separator and appends what is not empty to `entries`, which is not cleared first.
 */
#include "ktr2avi/FileList.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

bool ReadFileList(const std::string& path, bool nulSeparated, std::vector<std::string>& entries, std::string& problem) {
    std::string text;
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);  // no newline translation
#endif
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            problem = "cannot read the list " + path;
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    const char separator = nulSeparated ? '\0' : '\n';
    size_t start = 0;
    // Reaching the end itself is allowed: a last entry without a separator is still taken, and the
    // empty one after a final separator is skipped.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        if (!nulSeparated && !entry.empty() && entry.back() == '\r') entry.pop_back();
        if (!entry.empty()) entries.push_back(entry);
        start = end + 1;
    }
    return true;
}
