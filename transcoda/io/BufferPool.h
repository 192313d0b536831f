// Large I/O buffers, kept for the next conversion. Allocating megabytes
// afresh for every recording, and having the system zero their pages on
// first touch, costs more than converting a small recording: a worker
// thread's allocator hands big blocks back to the system when they are
// freed. A few blocks are kept here instead, whichever thread frees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class PooledBuffer {
public:
    PooledBuffer() = default;
    ~PooledBuffer() { Release(); }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    // Makes room for at least `size` bytes, keeping the first `keep` bytes.
    void Grow(size_t size, size_t keep);
    // Gives the block back to the pool.
    void Release();
    // Trades blocks with `other`.
    void Swap(PooledBuffer& other) {
        m_data.swap(other.m_data);
        std::swap(m_capacity, other.m_capacity);
    }
    uint8_t* Data() const { return m_data.get(); }
    size_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity = 0;
};
