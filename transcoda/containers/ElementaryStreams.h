// What the container demuxers hand on: pieces of elementary streams, each
// with the timestamps of the PES packet it starts, if it starts one. The
// demuxers know nothing of the codecs inside; they only say what the
// container declares (a stream type in a map) or what a PES stream id means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "transcoda/formats/DeclaredCodec.h"
#include "transcoda/formats/Timestamps.h"

enum class StreamKind { Other, Video, Audio };

struct ElementaryPiece {
    uint32_t stream;  // the PES stream id (program streams) or the PID (transport streams)
    StreamKind kind;
    DeclaredCodec codec;
    bool startsPacket;  // the first piece of a PES packet: `time` is its timestamps
    PesTimestamps time;
    const uint8_t* data;
    size_t size;
};

using ElementarySink = std::function<void(const ElementaryPiece&)>;

// A demuxer is fed the file front to back in blocks of any size. `room`,
// where given: the caller's bytes from there up to `data`, which the demuxer
// may write (to put what it carries from the block before in front of this
// one, and parse it where it lies).
class Demuxer {
public:
    virtual ~Demuxer() = default;
    virtual void Feed(const uint8_t* data, size_t size, uint8_t* room = nullptr) = 0;
    // The end of the file: a last, incomplete packet is dropped.
    virtual void Finish() = 0;
};
