/*
 * Hashes a file in blocks of 1 MiB, so a long recording is not held in memory whole.
 */
#include "ktr2avi/Sha256.h"

#include <cstdio>
#include <vector>

std::string FileSha256(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    Sha256 hash;
    std::vector<uint8_t> block(1u << 20);
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) hash.Add(block.data(), got);
    // A read error ends the loop just as the file's end does.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? "" : hash.Hex();
}
