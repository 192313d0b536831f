// The bytes a demuxer has been fed and not yet taken: blocks are appended,
// taken bytes are dropped from the front, and only the unfinished tail (a
// packet cut by the end of a block) is ever moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class CarryBuffer {
public:
    // Gives the bytes to look at: the carried tail followed by `data`. When
    // nothing is carried the caller's bytes are used in place; so they are
    // when the caller has room before them (writable from `room` up to
    // `data`) and the tail fits there: it is put in front of them, unless
    // it is longer than the block (a block of a few bytes behind a long
    // packet is appended to it, as copying the tail for each would cost
    // more).
    void Append(const uint8_t* data, size_t size, uint8_t* room = nullptr) {
        const size_t carried = m_bytes.size();
        if (room != nullptr && carried <= size && carried <= static_cast<size_t>(data - room)) {
            uint8_t* front = room + (data - room) - carried;
            if (carried > 0) std::memcpy(front, m_bytes.data(), carried);
            m_bytes.clear();
            m_external = front;
            m_externalSize = carried + size;
            return;
        }
        if (carried == 0) {
            m_external = data;
            m_externalSize = size;
            return;
        }
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    const uint8_t* Data() const { return m_external != nullptr ? m_external : m_bytes.data(); }
    size_t Size() const { return m_external != nullptr ? m_externalSize : m_bytes.size(); }
    // Keeps the bytes from `taken` on for the next block (copying them when
    // they are the caller's).
    void Carry(size_t taken) {
        if (m_external != nullptr) {
            m_bytes.assign(m_external + taken, m_external + m_externalSize);
            m_external = nullptr;
            m_externalSize = 0;
        } else {
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        }
    }

private:
    std::vector<uint8_t> m_bytes;
    const uint8_t* m_external = nullptr;
    size_t m_externalSize = 0;
};
