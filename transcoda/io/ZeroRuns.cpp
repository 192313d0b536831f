#include "transcoda/io/ZeroRuns.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Each thread reads blocks small enough to stay in its core's cache while
// it looks at them, into a buffer of its own.
constexpr size_t kSweepBlock = 256 * 1024;
constexpr unsigned kMostSweepers = 8;

}  // namespace

size_t FirstNonZero(const uint8_t* data, size_t size) {
    size_t at = 0;
    // Whole lines of 64 bytes or'd together first: one test for each.
    for (; at + 64 <= size; at += 64) {
        uint64_t words[8];
        std::memcpy(words, data + at, sizeof words);
        const uint64_t any = words[0] | words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7];
        if (any != 0) break;
    }
    while (at < size && data[at] == 0) ++at;
    return at;
}

namespace {

void LowerTo(std::atomic<uint64_t>& value, uint64_t to) {
    uint64_t seen = value.load();
    while (to < seen && !value.compare_exchange_weak(seen, to)) {
    }
}

struct Sweep {
    const InputFile& file;
    uint64_t from;
    uint64_t size;
    const std::atomic<bool>* stop;
    std::atomic<uint64_t> nextBlock{0};
    std::atomic<uint64_t> end;  // the lowest byte not zero found yet, or where the sweep stopped

    void Run() {
        std::vector<uint8_t> buffer(kSweepBlock);
        for (;;) {
            const uint64_t start = from + nextBlock.fetch_add(1) * kSweepBlock;
            // Blocks are taken in order: one past a byte found is not needed.
            if (start >= end.load()) return;
            if (stop != nullptr && stop->load()) {
                LowerTo(end, start);
                return;
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kSweepBlock, size - start));
            const int64_t got = file.ReadAt(start, buffer.data(), want);
            if (got <= 0) {
                LowerTo(end, start);
                return;
            }
            const size_t zeros = FirstNonZero(buffer.data(), static_cast<size_t>(got));
            if (zeros < want) {  // a byte not zero, or a short read (the file shrank)
                LowerTo(end, start + zeros);
                return;
            }
        }
    }
};

}  // namespace

bool AllZero(const uint8_t* data, size_t size) { return FirstNonZero(data, size) == size; }

uint64_t ZerosEnd(const InputFile& file, uint64_t from, const std::atomic<bool>* stop) {
    const uint64_t size = file.Size();
    from = file.DataFrom(from);
    if (from >= size) return size;
    Sweep sweep{file, from, size, stop, {0}, {size}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t blocks = (size - from + kSweepBlock - 1) / kSweepBlock;
    const unsigned sweepers = static_cast<unsigned>(std::min<uint64_t>({cores, kMostSweepers, blocks}));
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < sweepers; ++i) {
        try {
            helpers.emplace_back([&sweep] { sweep.Run(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer sweep
        }
    }
    sweep.Run();
    for (std::thread& helper : helpers) helper.join();
    return sweep.end.load();
}
