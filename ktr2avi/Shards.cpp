/*
 * Reads a shard from text and decides which paths belong to it: the path's hash modulo the count
 * must equal the index.
 */
#include "ktr2avi/Shards.h"

#include <cstdlib>

#include "ktr2avi/FileSystem.h"

bool ParseShard(const std::string& text, Shard& shard) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != slash && (text[i] < '0' || text[i] > '9')) return false;
    // Nine digits at most, so both numbers fit in 32 bits and strtoul cannot overflow.
    if (slash > 9 || text.size() - slash - 1 > 9) return false;
    const unsigned long index = std::strtoul(text.substr(0, slash).c_str(), nullptr, 10);
    const unsigned long count = std::strtoul(text.substr(slash + 1).c_str(), nullptr, 10);
    // "3/4" is the last shard of four; "4/4" is refused.
    if (count == 0 || index >= count) return false;
    shard.index = static_cast<uint32_t>(index);
    shard.count = static_cast<uint32_t>(count);
    return true;
}

std::string ShardName(const Shard& shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }

uint64_t StableHash(const std::string& relativePath) {
    // The separators are read as characters (a double-byte character's
    // second byte may be a backslash), and all hash as '/'.
    std::string path = relativePath;
    for (const size_t at : fs::Separators(path)) path[at] = '/';
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : path) {
        // Changing the constants or this order would move recordings to other shards, so all
        // workers must run the same hash.
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool InShard(const std::string& relativePath, const Shard& shard) {
    // The count must not be 0; with 1 the remainder is 0, so the default shard takes everything.
    return StableHash(relativePath) % shard.count == shard.index;
}
