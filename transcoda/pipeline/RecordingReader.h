// A recording's file read front to back for a conversion: the bytes a probe
// read first come from memory, then the file reads on after them; a run of
// zeros that the recording's source passes over unseen is left unread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "transcoda/io/BufferPool.h"
#include "transcoda/io/Files.h"

class RecordingReader {
public:
    // `front`: the first `frontSize` bytes of `input`, already read (given
    // back to the pool once served), the file positioned after them.
    explicit RecordingReader(InputFile& input, PooledBuffer* front = nullptr, size_t frontSize = 0)
        : m_input(input), m_front(front), m_frontSize(front != nullptr ? frontSize : 0) {}

    // As InputFile::Read: bytes read, 0 at the end, -1 on an error.
    int64_t Read(uint8_t* buffer, size_t size);
    // Where the bytes read so far end inside a run of zeros: reads on from a
    // little before the run's end (where a frame's header may begin among
    // the zeros); gives the bytes passed over, 0 where none.
    uint64_t PassZeros(const std::atomic<bool>* stop);
    uint64_t BytesRead() const { return m_read; }

private:
    InputFile& m_input;
    PooledBuffer* m_front;
    size_t m_frontSize;
    uint64_t m_read = 0;
};
