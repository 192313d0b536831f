#include "transcoda/io/BufferPool.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int kKept = 8;  // the buffers of two conversions at once, and as many to spare
// Only blocks of the usual sizes are kept (a 4 MB read or write buffer, a
// splitter's or the probe's 8 MB): one grown for a huge unit goes back to
// the system, so the pool never holds more than 64 MB (about 40 MB when two
// conversions run at once; one conversion's blocks, about 20 MB, when one does).
constexpr size_t kLargestKept = 8u << 20;

struct Pool {
    std::mutex lock;
    std::unique_ptr<uint8_t[]> blocks[kKept];
    size_t capacities[kKept] = {};
};

Pool& ThePool() {
    static Pool* pool = new Pool();  // never destroyed: buffers may be freed during static destruction
    return *pool;
}

// The kept block that fits best, or none.
std::unique_ptr<uint8_t[]> Take(size_t size, size_t& capacity) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    int best = -1;
    for (int i = 0; i < kKept; ++i) {
        if (pool.blocks[i] && pool.capacities[i] >= size && (best < 0 || pool.capacities[i] < pool.capacities[best])) best = i;
    }
    if (best < 0) return nullptr;
    capacity = pool.capacities[best];
    pool.capacities[best] = 0;
    return std::move(pool.blocks[best]);
}

}  // namespace

void PooledBuffer::Grow(size_t size, size_t keep) {
    if (size <= m_capacity) return;
    size_t capacity = 0;
    std::unique_ptr<uint8_t[]> block = Take(size, capacity);
    if (!block) {
        capacity = size;
        block.reset(new uint8_t[capacity]);
    }
    if (keep != 0) std::memcpy(block.get(), m_data.get(), keep);
    Release();
    m_data = std::move(block);
    m_capacity = capacity;
}

void PooledBuffer::Release() {
    if (!m_data) return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        for (int i = 0; i < kKept && m_capacity <= kLargestKept; ++i) {
            if (!pool.blocks[i]) {
                pool.blocks[i] = std::move(m_data);
                pool.capacities[i] = m_capacity;
                break;
            }
        }
    }
    m_data.reset();  // the pool was full: freed
    m_capacity = 0;
}
