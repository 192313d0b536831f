#include "transcoda/io/Files.h"

#include <algorithm>
#include <cstring>

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
    if (Failed()) return false;
    if (size == 0) return true;  // an empty run of a writer: nothing to copy, perhaps no buffer
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (m_buffered == 0 && size >= m_bufferSize) {
            // Whole buffers' worth (a huge picture) from where it lies: the writes stay a buffer each.
            const size_t whole = size - size % m_bufferSize;
            if (!WriteNow(m_bufferStart, bytes, whole)) return false;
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
    if (Failed()) return false;
    // A size patched in while its bytes still wait in the buffer: patched there, no write of a few bytes.
    if (position >= m_bufferStart && position - m_bufferStart <= m_buffered && size <= m_buffered - (position - m_bufferStart)) {
        if (size != 0) std::memcpy(m_buffer.Data() + (position - m_bufferStart), data, size);
        return true;
    }
    return Flush() && WriteNow(position, data, size);
}

bool OutputFile::Create(const std::string& path) {
    m_background.reset();
    m_backgroundTried = false;
    m_reserving = true;
    m_reservedEnd = m_reserveStep = m_end = 0;
    return OpenNew(path);
}

bool OutputFile::UseBackground() {
    if (!m_backgroundTried && m_bufferStart >= m_largeFrom) {
        m_backgroundTried = true;
        std::unique_ptr<BackgroundWriter> writer(new BackgroundWriter(
            [this](uint64_t position, const uint8_t* data, size_t size, bool& diskFull) {
                return RawWrite(position, data, size, diskFull);
            }));
        if (writer->Start()) m_background = std::move(writer);
    }
    return m_background != nullptr;
}

void OutputFile::Reach(uint64_t end) {
    if (end > m_largeFrom) ReserveFor(end);
    m_end = std::max(m_end, end);
}

bool OutputFile::WriteNow(uint64_t position, const void* data, size_t size) {
    // One write at a time: on some systems the file's position is shared.
    if (!Settle()) return false;
    Reach(position + size);
    bool diskFull = false;
    if (!RawWrite(position, data, size, diskFull)) {
        m_diskFull = diskFull;
        m_failed = true;
        return false;
    }
    return true;
}

bool OutputFile::Flush() {
    if (Failed()) return false;
    if (m_buffered == 0) return true;
    if (UseBackground()) {
        Reach(m_bufferStart + m_buffered);
        m_background->Hand(m_buffer, m_buffered, m_bufferStart);  // m_buffer is now the one written before
    } else if (!WriteNow(m_bufferStart, m_buffer.Data(), m_buffered)) {
        return false;
    }
    m_bufferStart += m_buffered;
    m_buffered = 0;
    return true;
}

bool OutputFile::Settle() {
    if (m_background && !m_background->Settle()) {
        m_failed = true;
        m_diskFull = m_diskFull || m_background->DiskFull();
    }
    return !m_failed;
}

bool OutputFile::Close() {
    if (m_handle == -1) return !m_failed;
    Flush();
    Settle();
    m_background.reset();
    if (!CloseFile()) m_failed = true;
    m_handle = -1;
    return !m_failed;
}
