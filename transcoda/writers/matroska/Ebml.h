// The bytes of EBML, the element syntax of Matroska: each element is its ID
// (its length marker included in the number, written as is), its size as a
// variable-length integer, and its data; masters hold other elements.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Ebml {
public:
    // Element IDs this writer uses, by the names Matroska gives them.
    enum : uint32_t {
        kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kEbmlMaxIdLength = 0x42F2,
        kEbmlMaxSizeLength = 0x42F3, kDocType = 0x4282, kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285,
        kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB, kSeekPosition = 0x53AC,
        kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1, kMuxingApp = 0x4D80, kWritingApp = 0x5741,
        kDuration = 0x4489, kDateUtc = 0x4461, kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7,
        kTrackUid = 0x73C5, kTrackType = 0x83, kFlagLacing = 0x9C, kCodecId = 0x86, kCodecPrivate = 0x63A2,
        kDefaultDuration = 0x23E383, kVideo = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA, kAudio = 0xE1,
        kSamplingFrequency = 0xB5, kChannels = 0x9F, kBitDepth = 0x6264, kCluster = 0x1F43B675,
        kTimestamp = 0xE7, kSimpleBlock = 0xA3, kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3,
        kCueTrackPositions = 0xB7, kCueTrack = 0xF7, kCueClusterPosition = 0xF1, kVoid = 0xEC,
        kBlockGroup = 0xA0, kBlock = 0xA1, kBlockDuration = 0x9B,
    };

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

    Ebml& Id(uint32_t id) {
        int n = 4;
        while (n > 1 && (id >> (8 * (n - 1))) == 0) --n;
        return BigEndian(id, n);
    }
    // The shortest variable-length integer for `size`; `width` bytes when given.
    Ebml& Size(uint64_t size, int width = 0) {
        int n = 1;
        while (n < 8 && size >= (1ull << (7 * n)) - 1) ++n;
        if (width > n) n = width;
        return BigEndian(size | 1ull << (7 * n), n);
    }
    Ebml& Uint(uint32_t id, uint64_t value, int width = 0) {
        int n = 1;
        while (n < 8 && (value >> (8 * n)) != 0) ++n;
        if (width > n) n = width;
        return Id(id).Size(static_cast<uint64_t>(n)).BigEndian(value, n);
    }
    Ebml& Float(uint32_t id, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return Id(id).Size(8).BigEndian(bits, 8);
    }
    Ebml& String(uint32_t id, const std::string& text) { return Binary(id, text.data(), text.size()); }
    Ebml& Binary(uint32_t id, const void* data, size_t size) {
        Id(id).Size(size);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }
    Ebml& Master(uint32_t id, const Ebml& child) { return Binary(id, child.m_bytes.data(), child.m_bytes.size()); }
    // A Void element of exactly `total` bytes (at least 2): room kept for later.
    Ebml& Void(size_t total) {
        const int width = total - 1 > 127 ? 8 : 1;
        Id(kVoid).Size(total - 1 - static_cast<size_t>(width), width);
        m_bytes.insert(m_bytes.end(), total - 1 - static_cast<size_t>(width), 0);
        return *this;
    }
    Ebml& BigEndian(uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    Ebml& Raw(const uint8_t* data, size_t size) {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return *this;
    }

private:
    std::vector<uint8_t> m_bytes;
};
