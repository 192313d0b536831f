// Demultiplexes an MPEG transport stream of 188-byte packets, of 192-byte
// packets whose sync byte follows a 4-byte prefix (a time stamp), or of
// 204-byte packets with 16 bytes of parity after them. The program
// association and program map tables say which PID carries what; without
// them, a PID's stream is recognised from the stream id of its PES packets.
// PES payloads go to the sink as they arrive, a packet's payload at a time.
//
// Damage is skipped: a packet marked in error or whose continuity counter
// jumps drops the rest of the PES packet it belongs to; lost sync is found
// again where sync bytes repeat at the packet stride.
#pragma once

#include <map>
#include <vector>

#include "transcoda/containers/ElementaryStreams.h"
#include "transcoda/io/CarryBuffer.h"

class TransportStreamDemuxer : public Demuxer {
public:
    static constexpr size_t kPacketSize = 188;
    // Where the sync byte sits in a packet of this stride: 4 bytes in for
    // 192-byte packets (a time stamp before it); at the start of 188-byte
    // packets and of 204-byte ones (16 bytes of Reed-Solomon parity after).
    static size_t SyncOffset(size_t stride) { return stride == 192 ? 4 : 0; }

    // `stride` is 188, 192 (the sync byte four bytes in) or 204 (parity after).
    TransportStreamDemuxer(ElementarySink sink, size_t stride) : m_sink(std::move(sink)), m_stride(stride) {}
    void Feed(const uint8_t* data, size_t size, uint8_t* room = nullptr) override;
    void Finish() override;

    // Whether `count` sync bytes follow each other at `stride` from `at`
    // (the position of a packet, prefix included).
    static bool SyncRepeats(const uint8_t* data, size_t size, size_t at, size_t stride, int count);

private:
    struct PidState {
        bool seen = false;
        uint8_t counter = 0;
        bool inPes = false;          // a PES packet is being passed on
        std::vector<uint8_t> head;   // the start of a PES whose header spans packets
        StreamKind kind = StreamKind::Other;
        DeclaredCodec codec = DeclaredCodec::Unspecified;
        bool declared = false;       // listed in the PMT
    };

    void TakePacket(const uint8_t* packet);
    void ReadSection(uint16_t pid, const uint8_t* payload, size_t size, bool unitStart);
    void ReadAssociation(const uint8_t* section, size_t size);
    void ReadProgramMap(const uint8_t* section, size_t size);
    static void DescribedCodec(const uint8_t* descriptors, size_t size, StreamKind& kind, DeclaredCodec& codec);
    void TakePesPayload(uint16_t pid, PidState& state, const uint8_t* payload, size_t size, bool unitStart);
    void StartPes(uint16_t pid, PidState& state, const uint8_t* pes, size_t size);

    ElementarySink m_sink;
    size_t m_stride;
    CarryBuffer m_buffer;
    std::map<uint16_t, PidState> m_pids;
    int m_programMapPid = -1;
    bool m_haveProgramMap = false;
};

// The CRC of MPEG-2 sections (polynomial 0x04C11DB7, no reflection).
uint32_t MpegCrc32(const uint8_t* data, size_t size);
