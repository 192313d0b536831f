#include "transcoda/io/Files.h"

#include <algorithm>
#include <cstring>

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
    if (m_failed) return false;
    if (size == 0) return true;  // an empty run of a writer: nothing to copy, perhaps no buffer
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (m_buffered == 0 && size >= m_bufferSize) {
            // Whole buffers' worth (a huge picture) from where it lies: the writes stay a buffer each.
            const size_t whole = size - size % m_bufferSize;
            if (!RawWrite(m_bufferStart, bytes, whole)) return m_failed = true, false;
            m_bufferStart += whole;
            bytes += whole;
            size -= whole;
            continue;
        }
        // Reserved on first use: a file that is only created (to test the folder) needs no buffer.
        if (m_buffer.Capacity() < m_bufferSize) m_buffer.Grow(m_bufferSize, m_buffered);
        const size_t taken = std::min(size, m_bufferSize - m_buffered);
        std::memcpy(m_buffer.Data() + m_buffered, bytes, taken);
        m_buffered += taken;
        bytes += taken;
        size -= taken;
        if (m_buffered == m_bufferSize && !Flush()) return false;
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t position, const void* data, size_t size) {
    if (m_failed) return false;
    // A size patched in while its bytes still wait in the buffer: patched there, no write of a few bytes.
    if (position >= m_bufferStart && position - m_bufferStart <= m_buffered && size <= m_buffered - (position - m_bufferStart)) {
        if (size != 0) std::memcpy(m_buffer.Data() + (position - m_bufferStart), data, size);
        return true;
    }
    if (!Flush()) return false;
    if (!RawWrite(position, data, size)) return m_failed = true, false;
    return true;
}

bool OutputFile::Flush() {
    if (m_failed) return false;
    if (m_buffered != 0 && !RawWrite(m_bufferStart, m_buffer.Data(), m_buffered)) return m_failed = true, false;
    m_bufferStart += m_buffered;
    m_buffered = 0;
    return true;
}
