// The bytes of ISO base media boxes: big-endian fields, and boxes whose size
// is filled in when they are closed.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class Boxes {
public:
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

    Boxes& U8(uint32_t v) { return Put(v, 1); }
    Boxes& U16(uint32_t v) { return Put(v, 2); }
    Boxes& U24(uint32_t v) { return Put(v, 3); }
    Boxes& U32(uint32_t v) { return Put(v, 4); }
    Boxes& U64(uint64_t v) { return Put(v, 8); }
    Boxes& FourCC(const char* code) { return Raw(code, 4); }
    Boxes& Zeros(size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    Boxes& Raw(const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }
    // Opens a box (its size filled in by Close); a full box has a version and flags.
    Boxes& Open(const char* type) {
        m_open.push_back(m_bytes.size());
        return U32(0).FourCC(type);
    }
    Boxes& OpenFull(const char* type, uint32_t version, uint32_t flags) { return Open(type).U8(version).U24(flags); }
    Boxes& Close() {
        const size_t start = m_open.back();
        m_open.pop_back();
        const uint32_t size = static_cast<uint32_t>(m_bytes.size() - start);
        for (int i = 0; i < 4; ++i) m_bytes[start + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return *this;
    }
    // The identity matrix of movie and track headers.
    Boxes& Matrix() { return U32(0x00010000).U32(0).U32(0).U32(0).U32(0x00010000).U32(0).U32(0).U32(0).U32(0x40000000); }

private:
    Boxes& Put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_open;
};
