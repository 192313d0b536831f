// Files with 64-bit offsets on every platform, also in the 32-bit build.
// Paths are narrow strings in the process's ANSI code page, used as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "transcoda/io/BackgroundWriter.h"
#include "transcoda/io/BufferPool.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const std::string& path);
    uint64_t Size() const { return m_size; }
    // Bytes read into `buffer`; 0 at the end; -1 on an error.
    int64_t Read(void* buffer, size_t size);
    // Reads on from `position`.
    bool Seek(uint64_t position);
    // Bytes read from `position` on, without moving where Read reads on
    // from on every system but Windows (where a Seek must follow); -1 on an
    // error. Threads may read at once.
    int64_t ReadAt(uint64_t position, void* buffer, size_t size) const;
    // Where the file's data begins again at or after `position`: past a hole
    // the system keeps no bytes for (a sparse or preallocated file's), which
    // reads as zeros. `position` where it has none or cannot tell.
    uint64_t DataFrom(uint64_t position) const;
    void Close();

private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
};

// A file written front to back through a buffer, with positional writes for
// the sizes and indexes patched in at the end. The file is written a whole
// buffer at a time, as a copy writes it: measured on a 1 GB 1080p stream,
// writes of 1 MiB from a buffer that stays in the processor's cache cost the
// system 0.29 s where writing each ~100 KB picture where it lies cost 0.39 s;
// the copy into the buffer costs 0.012 s of user time. A full buffer is
// written on a thread of its own while the next is filled.
class OutputFile {
public:
    static constexpr size_t kDefaultBufferSize = 1u << 20;
    // A file is large once this much is written: from there its full
    // buffers are written beside the caller, on a thread of its own, and its
    // space is reserved ahead. A small file is written as a copy writes it: a
    // thread costs about as much to start as writing a few hundred KB, and
    // giving back what a reservation leaves past the end (measured: 0.08 ms
    // a file) more than the reservation saves a file of a few MB.
    static constexpr uint64_t kLargeFrom = 4u << 20;
    explicit OutputFile(size_t bufferSize = kDefaultBufferSize, uint64_t largeFrom = kLargeFrom)
        : m_bufferSize(bufferSize), m_largeFrom(largeFrom) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const std::string& path);
    // False once a failure is known: a write under way may fail later, and
    // is told by a later call (Settle, Close at the latest).
    bool Write(const void* data, size_t size);
    bool WriteAt(uint64_t position, const void* data, size_t size);
    uint64_t Position() const { return m_bufferStart + m_buffered; }
    // Waits for the writes under way; false when anything failed.
    bool Settle();
    // Flushes and closes; false when anything failed on the way.
    bool Close();
    // A failure known so far.
    bool Failed() const { return m_failed || (m_background && m_background->Failed()); }
    // A write failed because the disk (or the user's quota) is full.
    bool DiskFull() const { return m_diskFull || (m_background && m_background->DiskFull()); }

private:
    bool Flush();
    // Writes on this thread, once what was handed over is written.
    bool WriteNow(uint64_t position, const void* data, size_t size);
    // A write is about to end at `end`: a large file's space reserved, the file's end moved.
    void Reach(uint64_t end);
    bool UseBackground();
    // The system's part.
    bool OpenNew(const std::string& path);
    bool RawWrite(uint64_t position, const void* data, size_t size, bool& diskFull);
    void ReserveFor(uint64_t end);
    bool CloseFile();

    intptr_t m_handle = -1;
    size_t m_bufferSize;
    uint64_t m_largeFrom;
    PooledBuffer m_buffer;
    size_t m_buffered = 0;       // bytes waiting in m_buffer
    uint64_t m_bufferStart = 0;  // file position of m_buffer's first byte
    bool m_failed = false;
    bool m_diskFull = false;
    std::unique_ptr<BackgroundWriter> m_background;
    bool m_backgroundTried = false;

    // Space taken ahead of the writes where the system can (Linux): a file
    // whose blocks are already its own is written into at less cost than one
    // the file system reserves a page at a time. Reserved past the data is
    // given back at Close.
    bool m_reserving = true;
    uint64_t m_reservedEnd = 0;
    uint64_t m_reserveStep = 0;
    uint64_t m_end = 0;  // where the bytes written so far end
};

// Moves `from` to `to`, replacing a file of that name.
bool MoveFileIntoPlace(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
