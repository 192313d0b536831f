#include "transcoda/pipeline/RecordingReader.h"

#include <algorithm>
#include <cstring>

#include "transcoda/io/ZeroRuns.h"

namespace {
// Of a run of zeros passed over, what is read still before the bytes after
// it: room for a frame's header to begin among the zeros.
constexpr uint64_t kZerosReadBefore = 64 * 1024;
constexpr uint64_t kPage = 4096;
}  // namespace

int64_t RecordingReader::Read(uint8_t* buffer, size_t size) {
    int64_t got = 0;
    if (m_read < m_frontSize) {
        got = static_cast<int64_t>(std::min(size, m_frontSize - static_cast<size_t>(m_read)));
        std::memcpy(buffer, m_front->Data() + m_read, static_cast<size_t>(got));
        if (m_read + static_cast<uint64_t>(got) == m_frontSize) m_front->Release();
    } else {
        got = m_input.Read(buffer, size);
    }
    m_read += got > 0 ? static_cast<uint64_t>(got) : 0;
    return got;
}

uint64_t RecordingReader::PassZeros(const std::atomic<bool>* stop) {
    if (m_read < m_frontSize) return 0;  // the probe's bytes are in memory: only the file's are passed over
    const uint64_t end = ZerosEnd(m_input, m_read, stop);
    uint64_t resume = end > kZerosReadBefore ? (end - kZerosReadBefore) / kPage * kPage : 0;
    if (resume < m_read) resume = m_read;
    // The sweep's reads may have moved where Read reads on from.
    if (!m_input.Seek(resume)) {
        m_input.Seek(m_read);
        return 0;
    }
    const uint64_t passed = resume - m_read;
    m_read = resume;
    return passed;
}
