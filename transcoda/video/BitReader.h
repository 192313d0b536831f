// Reads the bits of a NAL unit's payload, skipping emulation-prevention bytes
// (00 00 03), with the Exp-Golomb codes of H.264 and H.265. Reading past the
// end sets a flag and yields zeros, so a truncated unit fails its checks
// instead of reading out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The one rule for emulation-prevention bytes: a 03 after two zero bytes is
// one, and carries no bits. Fed the payload's bytes in order.
class EmulationPrevention {
public:
    // True when `byte` is an emulation-prevention byte (to be dropped).
    bool Drops(uint8_t byte) {
        if (m_zeros >= 2 && byte == 3) {
            m_zeros = 0;
            return true;
        }
        m_zeros = byte == 0 ? m_zeros + 1 : 0;
        return false;
    }

private:
    int m_zeros = 0;
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Up to 32 bits, most significant first; a byte's worth at a time.
    uint32_t Bits(int count) {
        uint32_t value = 0;
        while (count > 0) {
            if (m_bitInByte == 0 && !LoadByte()) {
                m_overrun = true;
                return count >= 32 ? 0 : value << count;
            }
            const int take = count < m_bitInByte ? count : m_bitInByte;
            m_bitInByte -= take;
            value = (value << take) | ((m_current >> m_bitInByte) & ((1u << take) - 1u));
            count -= take;
        }
        return value;
    }
    uint32_t Bit() {
        if (m_bitInByte == 0 && !LoadByte()) {
            m_overrun = true;
            return 0;
        }
        --m_bitInByte;
        return (m_current >> m_bitInByte) & 1u;
    }
    void Skip(int count) {
        for (int i = 0; i < count; ++i) Bit();
    }
    // ue(v); values beyond 32 bits mark the reader as overrun. The leading
    // zeros are counted a byte at a time.
    uint32_t UnsignedGolomb() {
        int leadingZeros = 0;
        for (;;) {
            if (m_bitInByte == 0 && !LoadByte()) {
                m_overrun = true;
                return 0;
            }
            const uint32_t rest = m_current & ((1u << m_bitInByte) - 1u);
            if (rest != 0) {
                const int one = HighestBit(rest);  // the 1 that ends the zeros
                leadingZeros += m_bitInByte - 1 - one;
                m_bitInByte = one;
                break;
            }
            leadingZeros += m_bitInByte;
            m_bitInByte = 0;
            if (leadingZeros > 31) break;
        }
        if (leadingZeros > 31) {
            m_overrun = true;
            return 0;
        }
        return ((1u << leadingZeros) - 1u) + Bits(leadingZeros);
    }
    int32_t SignedGolomb() {
        const uint32_t code = UnsignedGolomb();
        return (code & 1u) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }
    bool Overrun() const { return m_overrun; }

private:
    // The position of the highest set bit of a byte that is not zero.
    static int HighestBit(uint32_t byte) {
        int bit = 7;
        while ((byte >> bit) == 0) --bit;
        return bit;
    }

    bool LoadByte() {
        if (m_position >= m_size) return false;
        if (m_escapes.Drops(m_data[m_position])) {
            if (++m_position >= m_size) return false;
            m_escapes.Drops(m_data[m_position]);  // the byte after one is never dropped: only counted
        }
        m_current = m_data[m_position++];
        m_bitInByte = 8;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    EmulationPrevention m_escapes;
    uint32_t m_current = 0;
    int m_bitInByte = 0;
    bool m_overrun = false;
};
