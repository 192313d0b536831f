// Demultiplexes an MPEG program stream (MPEG-2, and MPEG-1 system streams):
// pack headers, system headers, the program stream map, and PES packets of
// video (E0-EF), audio (C0-DF) and private stream 1 (BD, whose sub-stream
// A0-A7 is linear PCM). Each PES payload goes to the sink whole.
//
// Damage is skipped up to the next sync point: a packet whose header does not
// parse, or whose length does not end at another start code, is dropped and
// the search resumes after its start code.
#pragma once

#include <map>

#include "transcoda/containers/ElementaryStreams.h"
#include "transcoda/containers/PesHeader.h"
#include "transcoda/io/CarryBuffer.h"

class ProgramStreamDemuxer : public Demuxer {
public:
    explicit ProgramStreamDemuxer(ElementarySink sink) : m_sink(std::move(sink)) {}
    void Feed(const uint8_t* data, size_t size, uint8_t* room = nullptr) override;
    void Finish() override;

    // The length of a pack header starting at `p` (MPEG-2 or MPEG-1), or 0
    // when it is not one; needs 14 bytes.
    static size_t PackHeaderLength(const uint8_t* p, size_t size);

private:
    // What became of the packet at `p`: taken (its length), more bytes
    // needed, or damage.
    struct Taken {
        enum class Result { Packet, NeedMore, Damage } result;
        size_t length;
    };
    Taken TakePacket(const uint8_t* p, size_t available);
    void ReadStreamMap(const uint8_t* packet, size_t size);
    void EmitPes(const uint8_t* packet, size_t size, const PesHeader& header);
    void Parse(bool finished);

    ElementarySink m_sink;
    CarryBuffer m_buffer;
    bool m_finished = false;
    struct Declared {
        StreamKind kind;
        DeclaredCodec codec;
    };
    std::map<uint8_t, Declared> m_map;  // from the program stream map, by stream id
};
