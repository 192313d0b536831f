// What the container demuxers hand on: pieces of elementary streams, each
// with the timestamps of the PES packet it starts, if it starts one. The
// demuxers know nothing of the codecs inside; they only say what the
// container declares (a stream type in a map) or what a PES stream id means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

enum class StreamKind { Other, Video, Audio };

// The codec a container declares for a stream; Unspecified when it declares
// none (no map) and the stage after it must tell from the content.
enum class DeclaredCodec { Unspecified, H264, H265, MpegAudio, AdtsAac, Alaw, Mulaw, DvdLpcm, Unsupported };

// 90 kHz timestamps of 33 bits, as the PES header gives them.
struct PesTimestamps {
    bool hasPts = false;
    bool hasDts = false;
    uint64_t pts = 0;
    uint64_t dts = 0;
};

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

// A demuxer is fed the file front to back in blocks of any size.
class Demuxer {
public:
    virtual ~Demuxer() = default;
    virtual void Feed(const uint8_t* data, size_t size) = 0;
    // The end of the file: a last, incomplete packet is dropped.
    virtual void Finish() = 0;
};
