// Work split between workers that never talk to each other: of all the
// recordings the sources name, shard K of N takes those whose path relative
// to its source falls to K by a stable hash (FNV-1a of the path's bytes,
// separators as '/'), the same on every machine and in any listing order.
// N workers started with K = 0 ... N-1 convert each recording exactly once.
#pragma once

#include <cstdint>
#include <string>

struct Shard {
    uint32_t index = 0;
    uint32_t count = 1;  // 1: everything
};

// "K/N" with 0 <= K < N; false otherwise.
bool ParseShard(const std::string& text, Shard& shard);
std::string ShardName(const Shard& shard);

uint64_t StableHash(const std::string& relativePath);
bool InShard(const std::string& relativePath, const Shard& shard);
