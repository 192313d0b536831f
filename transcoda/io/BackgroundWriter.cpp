/*
 * The caller and one thread take turns over a single slot, and m_busy tells whose turn it is: Hand
 * fills the slot and sets it, Run writes the bytes and clears it, Settle and the destructor wait
 * for that.
 */
#include "transcoda/io/BackgroundWriter.h"

#include <system_error>

BackgroundWriter::~BackgroundWriter() {
    if (!m_thread.joinable()) return;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return !m_busy; });
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool BackgroundWriter::Start() {
    try {
        m_thread = std::thread(&BackgroundWriter::Run, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Needs a successful Start: with no thread to clear m_busy, a second call would wait forever.
void BackgroundWriter::Hand(PooledBuffer& buffer, size_t size, uint64_t position) {
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return !m_busy; });
        m_buffer.Swap(buffer);
        m_size = size;
        m_position = position;
        m_busy = true;
    }
    m_changed.notify_all();
}

bool BackgroundWriter::Settle() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return !m_busy; });
    return !m_failed.load();
}

void BackgroundWriter::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_busy || m_quit; });
        if (!m_busy) return;  // told to end, nothing left
        // The write runs without the lock; m_busy, still set, keeps Hand from swapping the buffer
        // away meanwhile.
        guard.unlock();
        // After a failure nothing more is written: the file is lost anyway.
        bool diskFull = false;
        if (!m_failed.load() && !m_write(m_position, m_buffer.Data(), m_size, diskFull)) {
            // Stored before m_failed, so a caller that sees the failure also sees its cause.
            m_diskFull = diskFull;
            m_failed = true;
        }
        guard.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
