#include "transcoda/containers/TransportStream.h"

#include <algorithm>

#include "transcoda/containers/PesHeader.h"
#include "transcoda/formats/ByteOrder.h"
#include "transcoda/formats/MpegSystems.h"

namespace {

constexpr uint8_t kSync = 0x47;
constexpr int kSyncToConfirm = 3;  // sync bytes in a row before a lost sync counts as found


}  // namespace

uint32_t MpegCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

bool TransportStreamDemuxer::SyncRepeats(const uint8_t* data, size_t size, size_t at, size_t stride, int count) {
    const size_t prefix = SyncOffset(stride);
    for (int i = 0; i < count; ++i) {
        const size_t sync = at + prefix + static_cast<size_t>(i) * stride;
        if (sync >= size || data[sync] != kSync) return false;
    }
    return true;
}

void TransportStreamDemuxer::Feed(const uint8_t* data, size_t size, uint8_t* room) {
    m_buffer.Append(data, size, room);
    const uint8_t* bytes = m_buffer.Data();
    const size_t available = m_buffer.Size();
    const size_t prefix = SyncOffset(m_stride);
    size_t at = 0;
    while (at + m_stride <= available) {
        if (bytes[at + prefix] == kSync) {
            TakePacket(bytes + at + prefix);
            at += m_stride;
            continue;
        }
        // Lost sync: the next place where sync bytes repeat at the stride,
        // or where the ones that fit do (near the end of what is here).
        size_t next = at + 1;
        while (next + m_stride <= available) {
            const int fits = static_cast<int>((available - next - prefix - 1) / m_stride) + 1;
            if (SyncRepeats(bytes, available, next, m_stride, fits < kSyncToConfirm ? fits : kSyncToConfirm)) break;
            ++next;
        }
        at = next;
    }
    m_buffer.Carry(at);
}

void TransportStreamDemuxer::Finish() {
    m_buffer.Carry(m_buffer.Size());  // a truncated last packet is dropped
}

void TransportStreamDemuxer::TakePacket(const uint8_t* packet) {
    const bool error = (packet[1] & 0x80) != 0;
    const bool unitStart = (packet[1] & 0x40) != 0;
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    const int adaptation = (packet[3] >> 4) & 3;
    const uint8_t counter = packet[3] & 0x0F;
    if (pid == mpeg::kNullPid) return;
    PidState& state = m_pids[pid];
    if (error || adaptation == 0) {
        state.inPes = false;  // the rest of this PES packet cannot be trusted
        return;
    }
    size_t at = 4;
    bool discontinuity = false;
    if (adaptation & 2) {
        const size_t length = packet[4];
        if (length > 183 || (adaptation == 3 && length == 183)) {
            state.inPes = false;
            return;
        }
        discontinuity = length > 0 && (packet[5] & 0x80) != 0;
        at = 5 + length;
    }
    if ((adaptation & 1) == 0) return;  // no payload: the counter does not advance
    if (state.seen && !discontinuity) {
        if (counter == state.counter) return;  // a duplicate packet
        if (counter != ((state.counter + 1) & 0x0F)) {
            state.inPes = false;  // packets were lost: drop the PES being passed on
            state.head.clear();
        }
    }
    state.seen = true;
    state.counter = counter;
    const uint8_t* payload = packet + at;
    const size_t size = kPacketSize - at;
    if (pid == 0 || static_cast<int>(pid) == m_programMapPid) {
        ReadSection(pid, payload, size, unitStart);
    } else {
        TakePesPayload(pid, state, payload, size, unitStart);
    }
}

void TransportStreamDemuxer::ReadSection(uint16_t pid, const uint8_t* payload, size_t size, bool unitStart) {
    // The tables this needs fit in one packet; sections spread over several are not read.
    if (!unitStart || size < 1) return;
    const size_t pointer = payload[0];
    if (1 + pointer + 3 > size) return;
    const uint8_t* section = payload + 1 + pointer;
    const size_t length = 3 + (ReadBe16(section + 1) & 0x0FFF);
    if (1 + pointer + length > size || length < 12) return;
    if ((section[1] & 0x80) == 0 || MpegCrc32(section, length) != 0) return;  // the CRC over all ends in zero
    if ((section[5] & 0x01) == 0) return;                                    // not yet in force
    if (pid == 0 && section[0] == 0x00) ReadAssociation(section, length);
    if (pid != 0 && section[0] == 0x02) ReadProgramMap(section, length);
}

void TransportStreamDemuxer::ReadAssociation(const uint8_t* section, size_t size) {
    for (size_t at = 8; at + 4 <= size - 4; at += 4) {
        const uint16_t program = ReadBe16(section + at);
        if (program == 0) continue;  // the network information table
        m_programMapPid = ReadBe16(section + at + 2) & mpeg::kPidMask;  // the first program is the recording
        return;
    }
}

void TransportStreamDemuxer::DescribedCodec(const uint8_t* descriptors, size_t size, StreamKind& kind,
                                            DeclaredCodec& codec) {
    // What the stream's descriptors add to a stream type that says little
    // (private data, or a type this reader does not know).
    if (codec != DeclaredCodec::Unspecified && kind != StreamKind::Other) return;
    for (size_t at = 0; at + 2 <= size && at + 2 + descriptors[at + 1] <= size; at += 2 + descriptors[at + 1]) {
        const uint8_t tag = descriptors[at];
        const uint8_t* body = descriptors + at + 2;
        const size_t length = descriptors[at + 1];
        const bool registered = tag == mpeg::kRegistration && length >= 4;
        if ((registered && std::equal(body, body + 4, "AC-3")) || tag == mpeg::kDvbAc3) {
            kind = StreamKind::Audio;
            codec = DeclaredCodec::Ac3;
            return;
        }
        if ((registered && (std::equal(body, body + 4, "EAC3") || std::equal(body, body + 4, "BSSD"))) ||
            tag == mpeg::kDvbEnhancedAc3 || tag == mpeg::kDvbDts) {
            kind = StreamKind::Audio;
            codec = DeclaredCodec::Unsupported;  // E-AC-3, AES3 PCM, DTS
            return;
        }
        if (tag == mpeg::kDvbAac || tag == mpeg::kLanguage) {
            kind = StreamKind::Audio;  // AAC, or a language: sound; its content tells which
            codec = DeclaredCodec::Unspecified;
        }
        if (tag == mpeg::kTeletext || tag == mpeg::kSubtitling || tag == mpeg::kVbiData) {
            kind = StreamKind::Other;  // teletext, subtitles, VBI data
            return;
        }
    }
}

void TransportStreamDemuxer::ReadProgramMap(const uint8_t* section, size_t size) {
    const size_t infoLength = ReadBe16(section + 10) & 0x0FFF;
    size_t at = 12 + infoLength;
    const size_t end = size - 4;
    while (at + 5 <= end) {
        const uint8_t streamType = section[at];
        const uint16_t pid = ReadBe16(section + at + 1) & mpeg::kPidMask;
        const size_t esInfo = ReadBe16(section + at + 3) & 0x0FFF;
        PidState& state = m_pids[pid];
        state.codec = CodecOfStreamType(streamType, state.kind);
        if (at + 5 + esInfo <= end) DescribedCodec(section + at + 5, esInfo, state.kind, state.codec);
        state.declared = true;
        at += 5 + esInfo;
    }
    m_haveProgramMap = true;
}

void TransportStreamDemuxer::TakePesPayload(uint16_t pid, PidState& state, const uint8_t* payload, size_t size,
                                           bool unitStart) {
    if (unitStart) {
        state.head.clear();
        state.inPes = false;
        const bool headerFits = size >= 9 && size >= 9u + payload[8];
        if (headerFits) {
            StartPes(pid, state, payload, size);
        } else {
            state.head.assign(payload, payload + size);  // a header longer than this packet's payload
        }
        return;
    }
    if (!state.head.empty()) {
        state.head.insert(state.head.end(), payload, payload + size);
        if (state.head.size() >= 9 && state.head.size() >= 9u + state.head[8]) {
            std::vector<uint8_t> head;
            head.swap(state.head);
            StartPes(pid, state, head.data(), head.size());
        } else if (state.head.size() > 9 + 255) {
            state.head.clear();
        }
        return;
    }
    if (!state.inPes || size == 0) return;
    m_sink({pid, state.kind, state.codec, false, PesTimestamps(), payload, size});
}

void TransportStreamDemuxer::StartPes(uint16_t pid, PidState& state, const uint8_t* pes, size_t size) {
    PesHeader header;
    if (size < 6 || !ReadPesHeader(pes, size, header) || header.payloadOffset > size) return;
    const uint8_t streamId = pes[3];
    if (!state.declared) {
        // Without a program map (or for a PID it does not list) the stream
        // id says what the stream is; with one, unlisted PIDs are ignored.
        if (m_haveProgramMap) return;
        state.kind = KindOfStreamId(streamId);
        state.codec = DeclaredCodec::Unspecified;  // the content tells (private stream 1 too)
    }
    if (state.kind == StreamKind::Other) return;
    state.inPes = true;
    m_sink({pid, state.kind, state.codec, true, header.time, pes + header.payloadOffset, size - header.payloadOffset});
}
