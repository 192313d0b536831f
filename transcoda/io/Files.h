// Files with 64-bit offsets on every platform, also in the 32-bit build.
// Paths are narrow strings in the process's ANSI code page, used as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    void Close();

private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
};

// A file written front to back through a buffer, with positional writes for
// the sizes and indexes patched in at the end.
class OutputFile {
public:
    static constexpr size_t kDefaultBufferSize = 4u << 20;
    static constexpr size_t kDirectWriteSize = 64u << 10;
    explicit OutputFile(size_t bufferSize = kDefaultBufferSize) : m_bufferSize(bufferSize) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const std::string& path);
    // Opens a file made before, emptied; false when it is gone (removed in
    // the meantime), so that a removed file is never made again.
    bool Reopen(const std::string& path);
    bool Write(const void* data, size_t size);
    bool WriteAt(uint64_t position, const void* data, size_t size);
    uint64_t Position() const { return m_position; }
    // Flushes and closes; false when anything failed on the way.
    bool Close();
    bool Failed() const { return m_failed; }
    // A write failed because the disk (or the user's quota) is full.
    bool DiskFull() const { return m_diskFull; }

private:
    bool Flush();
    bool RawWrite(uint64_t position, const void* data, size_t size);
    // `first` then `second` from `position`, in one system call where the system gathers (each system's part).
    bool RawWriteBoth(uint64_t position, const void* first, size_t firstSize, const void* second, size_t secondSize);

    intptr_t m_handle = -1;
    size_t m_bufferSize;
    PooledBuffer m_buffer;
    size_t m_buffered = 0;       // bytes waiting in m_buffer
    uint64_t m_bufferStart = 0;  // file position of m_buffer's first byte
    uint64_t m_position = 0;
    bool m_failed = false;
    bool m_diskFull = false;
};

// Moves `from` to `to`, replacing a file of that name.
bool MoveFileIntoPlace(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
