/*
 * Turns the start of a PES packet into timestamps and a payload offset, and maps stream ids and
 * stream types to kinds and codecs. ReadPesHeader clears the result, then takes one of three
 * paths: no header, MPEG-2, or MPEG-1 when the MPEG-2 bits are missing. Both parsers set
 * payloadOffset last, so after a false return the header may hold a PTS but no usable offset.
 */
#include "transcoda/containers/PesHeader.h"

#include "transcoda/formats/MpegSystems.h"

namespace {

// A 33-bit timestamp in five bytes, with its marker bits checked.
bool ReadTimestamp(const uint8_t* p, uint64_t& value) {
    if ((p[0] & 1) == 0 || (p[2] & 1) == 0 || (p[4] & 1) == 0) return false;
    // The pieces supply 3, 8, 7, 8 and 7 bits, top first. Bytes 21 00 05 BF 21 give 65536 + 24448
    // + 16 = 90000, one second at 90 kHz.
    value = (static_cast<uint64_t>(p[0] & 0x0E) << 29) | (static_cast<uint64_t>(p[1]) << 22) |
            (static_cast<uint64_t>(p[2] & 0xFE) << 14) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
    return true;
}

bool ReadMpeg2Header(const uint8_t* packet, size_t size, PesHeader& header) {
    if (size < 9) return false;
    const uint8_t flags = packet[7];
    const size_t headerLength = packet[8];
    if (9 + headerLength > size) return false;
    const uint8_t* fields = packet + 9;
    const int timestamps = flags >> 6;
    if (timestamps == 1) return false;  // forbidden
    size_t needed = timestamps == 2 ? 5 : timestamps == 3 ? 10 : 0;
    if (needed > headerLength) return false;
    if (timestamps >= 2) {
        // The top four bits must agree with the flags: 2 for a PTS alone, 3 for a PTS that a DTS
        // follows.
        if ((fields[0] >> 4) != (timestamps == 2 ? 2 : 3) || !ReadTimestamp(fields, header.time.pts)) return false;
        header.time.hasPts = true;
    }
    if (timestamps == 3) {
        if ((fields[5] >> 4) != 1 || !ReadTimestamp(fields + 5, header.time.dts)) return false;
        header.time.hasDts = true;
    }
    // Counted from the declared length, not the fields read, so other fields and stuffing are
    // skipped: a PTS with length 8 puts the payload at 17.
    header.payloadOffset = 9 + headerLength;
    return true;
}

bool ReadMpeg1Header(const uint8_t* packet, size_t size, PesHeader& header) {
    // No length field here, so the offset is found by walking the bytes. A 17th FF matches no case
    // below and fails.
    size_t i = 6;
    while (i < size && packet[i] == 0xFF && i < 6 + 16) ++i;  // stuffing
    if (i >= size) return false;
    if ((packet[i] & 0xC0) == 0x40) i += 2;  // STD buffer
    // The two-byte skip may have passed the end.
    if (i >= size) return false;
    const uint8_t kind = packet[i] >> 4;
    if (kind == 2 || kind == 3) {
        if (i + (kind == 2 ? 5u : 10u) > size || !ReadTimestamp(packet + i, header.time.pts)) return false;
        header.time.hasPts = true;
        if (kind == 3) {
            if ((packet[i + 5] >> 4) != 1 || !ReadTimestamp(packet + i + 5, header.time.dts)) return false;
            header.time.hasDts = true;
        }
        i += kind == 2 ? 5 : 10;
    } else if (packet[i] == 0x0F) {
        ++i;
    } else {
        return false;
    }
    header.payloadOffset = i;
    return true;
}

}  // namespace

bool PesHasNoHeader(uint8_t streamId) {
    // program stream map, padding, private stream 2, ECM, EMM, directory, DSM-CC, H.222.1 type E
    return streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 || streamId == 0xF1 ||
           streamId == 0xFF || streamId == 0xF2 || streamId == 0xF8;
}

bool ReadPesHeader(const uint8_t* packet, size_t size, PesHeader& header) {
    header = PesHeader();
    if (size < 6 || packet[0] != 0 || packet[1] != 0 || packet[2] != 1) return false;
    if (PesHasNoHeader(packet[3])) {
        header.payloadOffset = 6;
        return true;
    }
    // Six bytes alone fall through to the MPEG-1 parser, which rejects them.
    if (size >= 7 && (packet[6] & 0xC0) == 0x80) return ReadMpeg2Header(packet, size, header);
    return ReadMpeg1Header(packet, size, header);
}

StreamKind KindOfStreamId(uint8_t streamId) {
    if (streamId >= 0xE0 && streamId <= 0xEF) return StreamKind::Video;
    if ((streamId >= 0xC0 && streamId <= 0xDF) || streamId == 0xBD) return StreamKind::Audio;
    return StreamKind::Other;
}

DeclaredCodec CodecOfStreamType(uint8_t streamType, StreamKind& kind) {
    // The audio cases and private data rely on this default.
    kind = StreamKind::Audio;
    switch (streamType) {
        case mpeg::kH264: kind = StreamKind::Video; return DeclaredCodec::H264;
        case mpeg::kH265: kind = StreamKind::Video; return DeclaredCodec::H265;
        case mpeg::kMpeg1Video: case mpeg::kMpeg2Video: case mpeg::kMpeg4Visual: kind = StreamKind::Video; return DeclaredCodec::Unsupported;
        case mpeg::kMpeg1Audio: case mpeg::kMpeg2Audio: return DeclaredCodec::MpegAudio;
        case mpeg::kAdtsAac: return DeclaredCodec::AdtsAac;
        case mpeg::kRecorderAlaw: return DeclaredCodec::Alaw;
        case mpeg::kRecorderMulaw: return DeclaredCodec::Mulaw;
        case mpeg::kAtscAc3: return DeclaredCodec::Ac3;
        case mpeg::kPrivateData: return DeclaredCodec::Unspecified;  // its descriptors or its content tell
        case mpeg::kBluRayLpcm: case mpeg::kLatmAac: return DeclaredCodec::Unsupported;
        // Other lets a program stream fall back on the stream id, and a transport stream on the
        // descriptors.
        default: kind = StreamKind::Other; return DeclaredCodec::Unsupported;
    }
}
