#include "transcoda/pipeline/PassingZeros.h"

#include "transcoda/io/ZeroRuns.h"

namespace {
// Of a run of zeros passed over, what is read still before the bytes after
// it: room for a frame's header to begin among the zeros.
constexpr uint64_t kZerosReadBefore = 64 * 1024;
constexpr uint64_t kPage = 4096;
}  // namespace

uint64_t PassZeros(InputFile& input, uint64_t& read, const std::atomic<bool>* stop) {
    const uint64_t end = ZerosEnd(input, read, stop);
    uint64_t resume = end > kZerosReadBefore ? (end - kZerosReadBefore) / kPage * kPage : 0;
    if (resume < read) resume = read;
    // The sweep's reads may have moved where Read reads on from.
    if (!input.Seek(resume)) {
        input.Seek(read);
        return 0;
    }
    const uint64_t passed = resume - read;
    read = resume;
    return passed;
}
