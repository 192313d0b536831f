/*
 * Implements input and output files on Win32 handles, kept as an integer in m_handle with -1 for
 * none. A reader is opened first, which also fixes its size, and is then read in sequence or by
 * position; a writer is created, written at given offsets and closed. Transfers go through 32-bit
 * counts, so large ones are cut into pieces. A finished output can then be renamed over its target
 * or deleted.
 */
#include <windows.h>

#include "transcoda/io/Files.h"

namespace {
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
    Close();
    // Sharing for write lets a file be opened while another program still holds it for writing;
    // m_size stays what it was at this moment.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    m_handle = reinterpret_cast<intptr_t>(file);
    LARGE_INTEGER size;
    // Pipes and devices are refused here. The handle is already in m_handle, so Close releases it.
    if (!::GetFileSizeEx(file, &size) || ::GetFileType(file) != FILE_TYPE_DISK) {
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

int64_t InputFile::Read(void* buffer, size_t size) {
    DWORD got = 0;
    // ReadFile counts in a DWORD: a 3 GiB request returns at most 1 GiB, and the caller must ask
    // again for the rest.
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!::ReadFile(AsHandle(m_handle), buffer, want, &got, nullptr)) return -1;
    return got;
}

bool InputFile::Seek(uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(AsHandle(m_handle), to, nullptr, FILE_BEGIN) != 0;
}

int64_t InputFile::ReadAt(uint64_t position, void* buffer, size_t size) const {
    OVERLAPPED at = {};
    // At 5 GiB (0x140000000) the low half is 0x40000000 and the high half 1. On a synchronous
    // handle this read also moves the file pointer, so Seek before the next Read.
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (::ReadFile(AsHandle(m_handle), buffer, want, &got, &at)) return got;
    // With an OVERLAPPED offset, reading at the end fails instead of giving zero bytes; 0 makes it
    // match Read.
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// Holes are not asked for here: a recorder's preallocated file on NTFS
// is not sparse, its zeros are written.
uint64_t InputFile::DataFrom(uint64_t position) const { return position; }

void InputFile::Close() {
    if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

namespace {
// FILE_SHARE_DELETE: the file can be removed at process exit while the
// handle of a stopped worker is still open.
intptr_t OpenForWriting(const std::string& path, DWORD disposition) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}
}  // namespace

bool OutputFile::OpenNew(const std::string& path) {
    m_handle = OpenForWriting(path, CREATE_ALWAYS);
    return m_handle != -1;
}

bool OutputFile::RawWrite(uint64_t position, const void* data, size_t size, bool& diskFull) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(position);
    // Sought once: each WriteFile moves the pointer on, so a partial write continues where it
    // stopped.
    if (!::SetFilePointerEx(AsHandle(m_handle), at, nullptr, FILE_BEGIN)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!::WriteFile(AsHandle(m_handle), bytes, chunk, &written, nullptr) || written == 0) {
            const DWORD error = ::GetLastError();
            diskFull = written == 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Nothing is reserved ahead here.
void OutputFile::ReserveFor(uint64_t) { m_reserving = false; }

bool OutputFile::CloseFile() { return ::CloseHandle(AsHandle(m_handle)) != 0; }

bool MoveFileIntoPlace(const std::string& from, const std::string& to) {
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }
