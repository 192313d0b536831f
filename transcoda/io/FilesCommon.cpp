#include "transcoda/io/Files.h"

#include <cstring>

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
    if (m_failed) return false;
    if (size == 0) return true;  // an empty run of a writer: nothing to copy, perhaps no buffer
    if (m_buffered + size > m_bufferSize && !Flush()) return false;
    if (size >= kDirectWriteSize || size >= m_bufferSize) {
        // Large blocks (whole pictures of a high-rate stream) go straight to
        // the file rather than through another copy, in one write with what
        // waits before them (a chunk's header): no write of a few bytes.
        if (!RawWriteBoth(m_bufferStart, m_buffer.Data(), m_buffered, data, size)) return m_failed = true, false;
        m_buffered = 0;
        m_position += size;
        m_bufferStart = m_position;
        return true;
    }
    // Reserved on first use: a file that is only created (to test the folder) needs no buffer.
    if (m_buffer.Capacity() < m_bufferSize) m_buffer.Grow(m_bufferSize, m_buffered);
    std::memcpy(m_buffer.Data() + m_buffered, data, size);
    m_buffered += size;
    m_position += size;
    return true;
}

bool OutputFile::WriteAt(uint64_t position, const void* data, size_t size) {
    if (m_failed || !Flush()) return false;
    if (!RawWrite(position, data, size)) return m_failed = true, false;
    return true;
}

bool OutputFile::Flush() {
    if (m_failed) return false;
    if (m_buffered != 0 && !RawWrite(m_bufferStart, m_buffer.Data(), m_buffered)) return m_failed = true, false;
    m_buffered = 0;
    m_bufferStart = m_position;
    return true;
}
