#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "transcoda/io/Files.h"

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
    Close();
    m_handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (m_handle < 0 || ::fstat(static_cast<int>(m_handle), &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(info.st_size);
    // Read front to back: the system reads ahead further, while the conversion parses.
    ::posix_fadvise(static_cast<int>(m_handle), 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

int64_t InputFile::Read(void* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), buffer, size);
        if (got >= 0) return got;
        // A signal that interrupts the read before any byte arrives leads to another try; 0 is the
        // end of the file.
        if (errno != EINTR) return -1;
    }
}

bool InputFile::Seek(uint64_t position) {
    return ::lseek(static_cast<int>(m_handle), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

int64_t InputFile::ReadAt(uint64_t position, void* buffer, size_t size) const {
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(m_handle), buffer, size, static_cast<off_t>(position));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

uint64_t InputFile::DataFrom(uint64_t position) const {
    if (position >= m_size) return position;
    const off_t data = ::lseek(static_cast<int>(m_handle), static_cast<off_t>(position), SEEK_DATA);
    if (data >= 0) return static_cast<uint64_t>(data) > position ? static_cast<uint64_t>(data) : position;
    // No data after `position`: a hole to the end.
    return errno == ENXIO ? m_size : position;
}

void InputFile::Close() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

bool OutputFile::OpenNew(const std::string& path) {
    m_handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_handle >= 0;
}

namespace {
// The first reservation, doubled each time up to the largest: a small
// output takes little more than it needs, a large one few calls.
constexpr uint64_t kFirstReserve = 4u << 20;
constexpr uint64_t kLargestReserve = 32u << 20;
}  // namespace

void OutputFile::ReserveFor(uint64_t end) {
#ifdef __linux__
    if (m_reservedEnd < m_end) m_reservedEnd = m_end;  // from where the bytes written so far end
    while (m_reserving && end > m_reservedEnd) {
        m_reserveStep = m_reserveStep == 0 ? kFirstReserve : std::min(m_reserveStep * 2, kLargestReserve);
        // The size stays what the writes make it. A file system that cannot
        // (or a disk too full to) reserve is written into as it is.
        if (::fallocate(static_cast<int>(m_handle), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_reservedEnd),
                        static_cast<off_t>(m_reserveStep)) != 0) {
            m_reserving = false;
            return;
        }
        m_reservedEnd += m_reserveStep;
    }
#else
    (void)end;
    m_reserving = false;
#endif
}

bool OutputFile::RawWrite(uint64_t position, const void* data, size_t size, bool& diskFull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(static_cast<int>(m_handle), bytes, size, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            diskFull = written == 0 || errno == ENOSPC || errno == EDQUOT;
            return false;
        }
        position += static_cast<uint64_t>(written);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool OutputFile::CloseFile() {
    // The blocks reserved past the end go back (the size does not change).
    if (m_reservedEnd > m_end) (void)::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(m_end));
    return ::close(static_cast<int>(m_handle)) == 0;
}

bool MoveFileIntoPlace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }
