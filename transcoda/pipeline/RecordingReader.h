// A recording's file read front to back for a conversion, on after the
// bytes a probe read first (which the conversion has in memory); a run of
// zeros that the recording's source passes over unseen is left unread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "transcoda/io/Files.h"

class RecordingReader {
public:
    // `alreadyRead`: the first bytes of `input` read before, the file positioned after them.
    explicit RecordingReader(InputFile& input, uint64_t alreadyRead = 0) : m_input(input), m_read(alreadyRead) {}

    // As InputFile::Read: bytes read, 0 at the end, -1 on an error.
    int64_t Read(uint8_t* buffer, size_t size);
    // Where the bytes read so far end inside a run of zeros: reads on from a
    // little before the run's end (where a frame's header may begin among
    // the zeros); gives the bytes passed over, 0 where none.
    uint64_t PassZeros(const std::atomic<bool>* stop);
    uint64_t BytesRead() const { return m_read; }

private:
    InputFile& m_input;
    uint64_t m_read;
};
