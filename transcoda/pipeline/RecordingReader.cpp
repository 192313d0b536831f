#include "transcoda/pipeline/RecordingReader.h"

#include "transcoda/io/ZeroRuns.h"

namespace {
// Of a run of zeros passed over, what is read still before the bytes after
// it: room for a frame's header to begin among the zeros.
constexpr uint64_t kZerosReadBefore = 64 * 1024;
constexpr uint64_t kPage = 4096;
}  // namespace

int64_t RecordingReader::Read(uint8_t* buffer, size_t size) {
    const int64_t got = m_input.Read(buffer, size);
    m_read += got > 0 ? static_cast<uint64_t>(got) : 0;
    return got;
}

uint64_t RecordingReader::PassZeros(const std::atomic<bool>* stop) {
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
