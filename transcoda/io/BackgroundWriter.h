// A file's full buffers written on a thread of their own, one at a time,
// while the caller fills the next: the system's copy of one buffer into its
// cache runs beside the conversion's work on the next instead of after it.
// Handing a buffer over waits for the one before to be written, so at most
// one buffer is ever in flight and the writes reach the file in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "transcoda/io/BufferPool.h"

class BackgroundWriter {
public:
    // Writes `size` bytes at `position`; false on a failure, `diskFull` set
    // when it was for want of space.
    using WriteAt = std::function<bool(uint64_t position, const uint8_t* data, size_t size, bool& diskFull)>;

    explicit BackgroundWriter(WriteAt write) : m_write(std::move(write)) {}
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Starts the thread; false where none can be had (the caller then writes itself).
    bool Start();
    // Takes `buffer`'s first `size` bytes to be written at `position`, and
    // gives back in `buffer` the one written before (or none), to be filled next.
    void Hand(PooledBuffer& buffer, size_t size, uint64_t position);
    // Waits until what was handed over is written; false once any write failed.
    bool Settle();
    // A write failed (known so far; Settle waits for the one under way).
    bool Failed() const { return m_failed.load(); }
    bool DiskFull() const { return m_diskFull.load(); }

private:
    void Run();

    WriteAt m_write;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
    PooledBuffer m_buffer;  // being written while m_busy
    size_t m_size = 0;
    uint64_t m_position = 0;
    bool m_busy = false;
    bool m_quit = false;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_diskFull{false};
};
