// What the pipeline hands a writer: finished packets. A picture's units are
// framed as the writer declared (MediaWriter::Framing), where it is shown is
// decided above the writers, and a picture left out is a packet of its own;
// a writer only stores what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/formats/Spans.h"

enum class PacketKind {
    Picture,
    LeftOut,       // pictures the recorder left out: no bytes, their slots kept (`leftOut` of them)
    Sound,         // one coded frame, or a run of whole samples
    SoundLeftOut,  // sound nobody recorded (`leftOut` samples): no bytes, its time passes
};

// Whether a packet of this kind carries bytes (a picture, sound), rather than a gap's time alone.
inline bool CarriesBytes(PacketKind kind) { return kind == PacketKind::Picture || kind == PacketKind::Sound; }

struct Packet {
    PacketKind kind = PacketKind::Picture;
    std::vector<Span> bytes;  // written in order; valid only during the call
    // Where it is decoded: a picture's slot (left-out ones counted), or the
    // sound's first sample.
    uint64_t at = 0;
    bool keyframe = false;
    uint32_t samples = 0;  // sound: its samples per channel
    uint64_t leftOut = 0;  // LeftOut: its slots; SoundLeftOut: its samples per channel
    // A picture's frame slots from being decoded to being shown, counted from
    // as far back as reordering reaches so that none is negative (the
    // first picture's is where showing starts); decided for the writers that
    // store runs (a writer that stores packets as they come is given 0).
    int32_t shownAfter = 0;
};

// Packets a writer stores together (an MP4 fragment, a Matroska cluster):
// what each is, and their bytes one after another, each picture and sound
// behind `headroom` bytes the writer may fill with its own header of it (so
// that a run is written with few writes). Bounded by the writer's rule for
// where a run ends, which sees the run before each packet joins it.
class PacketRun {
public:
    struct Entry {
        PacketKind kind;
        uint64_t at;
        bool keyframe;
        uint32_t samples;
        uint64_t leftOut;
        int32_t shownAfter;
        size_t offset;  // of its bytes in the run, after its headroom
        size_t size;
    };

    explicit PacketRun(size_t headroom = 0) : m_headroom(headroom) {}

    void Add(const Packet& packet) {
        if (CarriesBytes(packet.kind)) m_bytes.resize(m_bytes.size() + m_headroom);
        const size_t offset = m_bytes.size();
        for (const Span& span : packet.bytes) m_bytes.insert(m_bytes.end(), span.data, span.data + span.size);
        m_entries.push_back({packet.kind, packet.at, packet.keyframe, packet.samples, packet.leftOut, packet.shownAfter, offset,
                             m_bytes.size() - offset});
        ++m_count[static_cast<int>(packet.kind)];
    }
    const std::vector<Entry>& Entries() const { return m_entries; }
    Entry& At(size_t i) { return m_entries[i]; }
    size_t Headroom() const { return m_headroom; }
    uint8_t* Data() { return m_bytes.data(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    // Bytes, headroom included.
    size_t ByteCount() const { return m_bytes.size(); }
    size_t Count(PacketKind kind) const { return m_count[static_cast<int>(kind)]; }
    bool Empty() const { return m_entries.empty(); }
    // Emptied, its room kept for the next run.
    void Clear() {
        m_entries.clear();
        m_bytes.clear();
        m_count[0] = m_count[1] = m_count[2] = m_count[3] = 0;
    }

private:
    size_t m_headroom;
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_bytes;
    size_t m_count[4] = {0, 0, 0, 0};
};
