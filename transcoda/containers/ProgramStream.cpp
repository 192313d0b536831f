#include "transcoda/containers/ProgramStream.h"

#include "transcoda/containers/PesHeader.h"
#include "transcoda/formats/ByteOrder.h"
#include "transcoda/formats/MpegSystems.h"
#include "transcoda/io/StartCodes.h"

namespace {

// Any code a program stream holds between packets: end (B9), pack (BA),
// system header (BB), or a stream id.
bool IsSystemCode(uint8_t code) { return code >= 0xB9; }

// The next 00 00 01 xx with a system code at or after `from`.
size_t FindSyncPoint(const uint8_t* data, size_t from, size_t size) {
    for (size_t at = FindStartCode(data, from, size); at + 4 <= size; at = FindStartCode(data, at + 1, size)) {
        if (IsSystemCode(data[at + 3])) return at;
    }
    return size < from + 3 ? from : size - 3;  // keep what may be the start of a code
}


// Whether a system code (a pack, system header or PES packet) begins inside
// a packet, past its own code.
bool HoldsSystemCode(const uint8_t* packet, size_t length) { return FindSyncPoint(packet, 4, length) + 4 <= length; }

}  // namespace

size_t ProgramStreamDemuxer::PackHeaderLength(const uint8_t* p, size_t size) {
    if (size < 12 || !IsStartCodeAt(p) || p[3] != 0xBA) return 0;
    if ((p[4] & 0xC4) == 0x44) {  // MPEG-2: '01', marker bits around the clock reference
        if (size < 14 || (p[6] & 0x04) == 0 || (p[8] & 0x04) == 0 || (p[9] & 0x01) == 0 || (p[12] & 0x03) != 0x03)
            return 0;
        return 14 + (p[13] & 0x07);
    }
    if ((p[4] & 0xF1) == 0x21) {  // MPEG-1: '0010', markers
        if ((p[6] & 0x01) == 0 || (p[8] & 0x01) == 0 || (p[9] & 0x80) == 0 || (p[11] & 0x01) == 0) return 0;
        return 12;
    }
    return 0;
}

void ProgramStreamDemuxer::Feed(const uint8_t* data, size_t size, uint8_t* room) {
    m_buffer.Append(data, size, room);
    Parse(false);
}

void ProgramStreamDemuxer::Finish() { Parse(true); }

ProgramStreamDemuxer::Taken ProgramStreamDemuxer::TakePacket(const uint8_t* p, size_t available) {
    using Result = Taken::Result;
    constexpr Taken kNeedMore{Result::NeedMore, 0}, kDamage{Result::Damage, 0};
    const uint8_t code = p[3];
    if (code == mpeg::kProgramEnd) return {Result::Packet, 4};
    if (code == mpeg::kPackHeader) {
        if (available < 14) return kNeedMore;
        const size_t length = PackHeaderLength(p, available);
        if (length == 0) return kDamage;
        return available < length ? kNeedMore : Taken{Result::Packet, length};
    }
    if (available < 6) return kNeedMore;
    const size_t length = 6 + ReadBe16(p + 4);
    if (length == 6 && code != mpeg::kSystemHeader) return kDamage;  // an unbounded PES is for transport streams only
    // A packet must end where the next code begins (or at the end of the file),
    // or, where damage follows it (a zeroed or garbled stretch), hold no code
    // of its own: a length that reaches into the next packet is wrong, while
    // the last packet before a bad sector is whole.
    if (available < length + 4) {
        if (!m_finished) return kNeedMore;
        if (available != length) return kDamage;  // runs past the end of the file
    } else if ((!IsStartCodeAt(p + length) || !IsSystemCode(p[length + 3])) && HoldsSystemCode(p, length)) {
        return kDamage;
    }
    if (code == mpeg::kSystemHeader) return {Result::Packet, length};
    if (code == mpeg::kProgramStreamMap) {
        ReadStreamMap(p, length);
    } else if (KindOfStreamId(code) != StreamKind::Other) {
        PesHeader header;
        if (!ReadPesHeader(p, length, header)) return kDamage;
        EmitPes(p, length, header);
    }
    return {Result::Packet, length};
}

void ProgramStreamDemuxer::Parse(bool finished) {
    m_finished = finished;
    const uint8_t* data = m_buffer.Data();
    const size_t size = m_buffer.Size();
    size_t at = 0;
    while (at + 4 <= size) {
        if (!IsStartCodeAt(data + at) || !IsSystemCode(data[at + 3])) {
            at = FindSyncPoint(data, at, size);
            if (at + 4 > size) break;
            continue;
        }
        const Taken taken = TakePacket(data + at, size - at);
        if (taken.result == Taken::Result::NeedMore) break;
        if (taken.result == Taken::Result::Damage) {
            at += 4;  // look for the next code after this one
            continue;
        }
        at += taken.length;
    }
    m_buffer.Carry(finished ? size : at);  // at the end, what is left is a truncated packet
}

void ProgramStreamDemuxer::ReadStreamMap(const uint8_t* packet, size_t size) {
    // 6 bytes of code and length, 2 of version and markers, then the program
    // information, then the elementary stream map; a CRC closes it.
    if (size < 16) return;
    size_t at = 8;
    const size_t infoLength = ReadBe16(packet + at);
    at += 2 + infoLength;
    if (at + 2 > size) return;
    const size_t mapLength = ReadBe16(packet + at);
    at += 2;
    const size_t end = at + mapLength;
    if (end + 4 > size) return;
    std::map<uint8_t, Declared> map;
    while (at + 4 <= end) {
        const uint8_t streamType = packet[at];
        const uint8_t streamId = packet[at + 1];
        const size_t infoSize = ReadBe16(packet + at + 2);
        StreamKind kind;
        const DeclaredCodec codec = CodecOfStreamType(streamType, kind);
        map[streamId] = {kind, codec};
        at += 4 + infoSize;
    }
    if (at != end) return;  // a map that does not add up is not trusted
    m_map = map;
}

void ProgramStreamDemuxer::EmitPes(const uint8_t* packet, size_t size, const PesHeader& header) {
    const uint8_t streamId = packet[3];
    ElementaryPiece piece{streamId, KindOfStreamId(streamId), DeclaredCodec::Unspecified, true, header.time,
                          packet + header.payloadOffset, size - header.payloadOffset};
    if (streamId == 0xBD) {
        // Private stream 1: the first payload byte names the sub-stream.
        if (piece.size == 0) return;
        const uint8_t substream = piece.data[0];
        piece.stream = 0xBD00u | substream;
        piece.codec = (substream & 0xF8) == 0xA0 ? DeclaredCodec::DvdLpcm : DeclaredCodec::Unsupported;
        if ((substream & 0xF8) == 0x80) {
            // DVD AC-3: the sub-stream, a frame count and a pointer come before the frames.
            if (piece.size < 4) return;
            piece.codec = DeclaredCodec::Ac3;
            piece.data += 4;
            piece.size -= 4;
        }
    } else {
        const auto declared = m_map.find(streamId);
        if (declared != m_map.end() && declared->second.kind != StreamKind::Other) {
            piece.kind = declared->second.kind;
            piece.codec = declared->second.codec;
        }
    }
    m_sink(piece);
}
