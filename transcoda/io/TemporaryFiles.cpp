/*
 * Keeps a fixed table of atomic pointers to the callers' own path strings, claimed, released and
 * swept without a lock.
 */
#include "transcoda/io/TemporaryFiles.h"

#include <atomic>

#include "transcoda/io/Files.h"

namespace temporary_files {
namespace {

constexpr int kSlots = 64;  // far more conversions than can sensibly run at once
std::atomic<const std::string*> g_slots[kSlots];
std::atomic<bool> g_ending{false};

}  // namespace

int Remember(const std::string& path) {
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::string* empty = nullptr;
        if (g_slots[slot].compare_exchange_strong(empty, &path)) return slot;
    }
    return -1;
}

void Forget(int slot) {
    // The -1 of a full registry falls outside the range and is ignored.
    if (slot >= 0 && slot < kSlots) g_slots[slot].store(nullptr);
}

void RemoveAllAtExit() {
    g_ending.store(true);
    for (auto& slot : g_slots) {
        // The exchange empties the slot while reading it, so each remembered path is taken once.
        if (const std::string* path = slot.exchange(nullptr)) RemoveFile(*path);
    }
}

bool ProcessEnding() { return g_ending.load(); }

}  // namespace temporary_files
