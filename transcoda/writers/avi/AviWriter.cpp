#include "transcoda/writers/avi/AviWriter.h"

#include <cstdio>
#include <cstring>

#include "transcoda/formats/CivilTime.h"
#include "transcoda/writers/shared/WaveFormat.h"

// Where the fields patched at the end sit in each header's data, by their
// names in the AVI and Windows headers (each a 32-bit field unless said).
namespace avih {
constexpr uint64_t kMaxBytesPerSec = 4;
constexpr uint64_t kTotalFrames = 16;
constexpr uint64_t kSuggestedBufferSize = 28;
constexpr uint64_t kWidth = 32;  // then the height
}  // namespace avih
namespace strh {
constexpr uint64_t kLength = 32;       // then the suggested buffer size
constexpr uint64_t kFrameRight = 52;   // rcFrame's right and bottom, 16 bits each
}  // namespace strh
namespace bitmapinfo {
constexpr uint64_t kWidth = 4;  // then the height
constexpr uint64_t kSizeImage = 20;
}  // namespace bitmapinfo
namespace waveformat {
constexpr uint64_t kAvgBytesPerSec = 8;
}  // namespace waveformat

namespace {

constexpr uint32_t AVIF_HASINDEX = 0x10, AVIF_ISINTERLEAVED = 0x100, AVIF_TRUSTCKTYPE = 0x800;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint8_t AVI_INDEX_OF_INDEXES = 0x00, AVI_INDEX_OF_CHUNKS = 0x01;
constexpr uint32_t kDmlhSize = 248;
constexpr uint32_t kIndxSize = 24 + 16 * AviWriter::kSuperIndexEntries;
constexpr uint32_t kOdmlListSize = 4 + 8 + kDmlhSize;  // "odml", then the dmlh chunk

// Little-endian fields gathered before one write.
class Bytes {
public:
    Bytes& FourCC(const char* code) { return Raw(code, 4); }
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return LittleEndian(v, 2); }
    Bytes& U32(uint32_t v) { return LittleEndian(v, 4); }
    Bytes& U64(uint64_t v) { return LittleEndian(v, 8); }
    Bytes& Zeros(size_t n) {
        m_data.insert(m_data.end(), n, 0);
        return *this;
    }
    Bytes& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_data.insert(m_data.end(), b, b + n);
        return *this;
    }
    const uint8_t* Data() const { return m_data.data(); }
    size_t Size() const { return m_data.size(); }
    void Clear() { m_data.clear(); }

private:
    Bytes& LittleEndian(uint64_t v, int n) {
        uint8_t bytes[8] = {};
        for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        return Raw(bytes, static_cast<size_t>(n));
    }

    std::vector<uint8_t> m_data;
};

// The FourCC of the pictures. H.265 is "H265": Windows' Media Foundation
// knows it (MFVideoFormat_H265) as ffmpeg and VLC do, while GStreamer's AVI
// reader takes "HEVC" for a format it has no decoder for and stops.
const char* Handler(Codec codec) { return codec == Codec::H265 ? "H265" : "H264"; }

// Writes what a block has gathered and empties it: long indexes go out a
// block at a time instead of being held whole.
void FlushBlock(OutputFile& file, Bytes& block) {
    file.Write(block.Data(), block.Size());
    block.Clear();
}

// Writes a stream's strh and strf chunks, then JUNK that its indx takes the
// place of if the file grows past one RIFF; gives where strf's data and the
// JUNK begin.
void WriteStreamChunks(OutputFile& file, const Bytes& strh, const Bytes& strf, uint64_t& strfData, uint64_t& indxJunk) {
    Bytes junk;
    junk.FourCC("JUNK").U32(kIndxSize).Zeros(kIndxSize);
    file.Write(strh.Data(), strh.Size());
    strfData = file.Position() + 8;
    file.Write(strf.Data(), strf.Size());
    indxJunk = file.Position();
    file.Write(junk.Data(), junk.Size());
}

}  // namespace

uint64_t AviWriter::BeginList(const char* listType, const char* fourcc) {
    const uint64_t sizeField = m_file.Position() + 4;
    Bytes header;
    header.FourCC(listType).U32(0).FourCC(fourcc);
    m_file.Write(header.Data(), header.Size());
    return sizeField;
}

bool AviWriter::EndChunk(uint64_t sizeFieldPosition) {
    const uint64_t size = m_file.Position() - sizeFieldPosition - 4;
    if (size > 0xFFFFFFFFull) return false;
    Bytes field;
    field.U32(static_cast<uint32_t>(size));
    return m_file.WriteAt(sizeFieldPosition, field.Data(), field.Size());
}

bool AviWriter::Begin() {
    const uint32_t rate = m_format.PlayedRate(), scale = m_format.PlayedScale();
    m_format.rate = rate;
    m_format.scale = scale;
    m_riffSizeField = BeginList("RIFF", "AVI ");
    m_riffCount = 1;
    const uint64_t hdrl = BeginList("LIST", "hdrl");

    Bytes avih;
    avih.FourCC("avih").U32(56);
    m_avihData = m_file.Position() + avih.Size();
    avih.U32(static_cast<uint32_t>(1000000ull * m_format.scale / m_format.rate))
        .U32(0)  // max bytes per second, patched
        .U32(0)
        .U32(AVIF_HASINDEX | AVIF_ISINTERLEAVED | AVIF_TRUSTCKTYPE)
        .U32(0)  // frames in the first RIFF, patched
        .U32(0)
        .U32(m_audio.Present() ? 2 : 1)
        .U32(0)  // suggested buffer size, patched
        .U32(m_format.width)
        .U32(m_format.height)
        .Zeros(16);
    m_file.Write(avih.Data(), avih.Size());
    WriteVideoHeaders();
    if (m_audio.Present()) WriteAudioHeaders();

    Bytes odmlJunk;
    odmlJunk.FourCC("JUNK").U32(kOdmlListSize).Zeros(kOdmlListSize);
    m_odmlJunk = m_file.Position();
    m_file.Write(odmlJunk.Data(), odmlJunk.Size());
    if (m_recordedAt != 0) WriteRecordedAt();
    if (!m_sourceMark.empty()) {
        Bytes mark;
        mark.FourCC("JUNK").U32(static_cast<uint32_t>(m_sourceMark.size())).Raw(m_sourceMark.data(), m_sourceMark.size());
        if (m_sourceMark.size() & 1u) mark.Zeros(1);
        m_file.Write(mark.Data(), mark.Size());
    }
    EndChunk(hdrl);
    return BeginMovi() && !m_file.Failed();
}

void AviWriter::WriteRecordedAt() {
    // "Tue Nov 14 22:13:20 2023\n" and its terminator: the C library's
    // asctime, which cameras and readers use for IDIT.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilTime t = CivilFromSeconds(m_recordedAt);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%s %s %02u %02u:%02u:%02u %04lld\n", kDays[t.weekday], kMonths[t.month - 1], t.day,
                  t.hour, t.minute, t.second, static_cast<long long>(t.year));
    Bytes idit;
    idit.FourCC("IDIT").U32(26);
    for (size_t i = 0; i < 26; ++i) idit.U8(static_cast<uint8_t>(text[i]));
    m_file.Write(idit.Data(), idit.Size());
}

void AviWriter::WriteVideoHeaders() {
    StreamState& video = m_streams[kVideo];
    const uint64_t strl = BeginList("LIST", "strl");
    Bytes strh;
    strh.FourCC("strh").U32(56);
    video.strhData = m_file.Position() + strh.Size();
    strh.FourCC("vids")
        .FourCC(Handler(m_format.codec))
        .U32(0)
        .U16(0)
        .U16(0)
        .U32(0)
        .U32(m_format.scale)
        .U32(m_format.rate)
        .U32(0)
        .U32(0)  // length in frames, patched
        .U32(0)  // suggested buffer size, patched
        .U32(0xFFFFFFFFu)
        .U32(0)
        .U16(0)
        .U16(0)
        .U16(static_cast<uint16_t>(m_format.width))
        .U16(static_cast<uint16_t>(m_format.height));
    Bytes strf;
    strf.FourCC("strf").U32(40).U32(40).U32(m_format.width).U32(m_format.height).U16(1).U16(24).FourCC(
        Handler(m_format.codec));
    strf.U32(m_format.width * m_format.height * 3).U32(0).U32(0).U32(0).U32(0);
    if (m_format.codec == Codec::H265 && m_format.fieldPictures) {
        // Room for the parameter sets after the BITMAPINFOHEADER, filled in
        // at the first picture: GStreamer shows H.265 coded as fields as
        // frames only when the stream format carries them.
        strf.FourCC("JUNK").U32(kParameterSetRoom).Zeros(kParameterSetRoom);
    }
    WriteStreamChunks(m_file, strh, strf, video.strfData, video.indxJunk);
    if (m_format.codec == Codec::H265 && m_format.fieldPictures) m_parameterSetRoom = video.strfData + 40;
    EndChunk(strl);
}

void AviWriter::WriteAudioHeaders() {
    StreamState& audio = m_streams[kAudio];
    const bool frames = m_audio.samplesPerFrame != 0;
    const uint64_t strl = BeginList("LIST", "strl");
    Bytes strh;
    strh.FourCC("strh").U32(56);
    audio.strhData = m_file.Position() + strh.Size();
    // Coded frames count time a frame at a time; sample streams a block of samples at a time.
    strh.FourCC("auds")
        .U32(0)
        .U32(0)
        .U16(0)
        .U16(0)
        .U32(0)
        .U32(frames ? m_audio.samplesPerFrame : m_audio.blockAlign)
        .U32(frames ? m_audio.sampleRate : m_audio.bytesPerSecond)
        .U32(0)
        .U32(0)  // length, patched
        .U32(0)  // suggested buffer size, patched
        .U32(0xFFFFFFFFu)
        .U32(frames ? 0 : m_audio.blockAlign)
        .Zeros(8);
    const uint32_t formatSize = 18 + static_cast<uint32_t>(m_audio.extra.size());
    Bytes strf;
    strf.FourCC("strf").U32(formatSize);
    const std::vector<uint8_t> format = WaveFormatEx(m_audio);  // its bytes-a-second patched for coded frames
    strf.Raw(format.data(), format.size());
    if (formatSize & 1u) strf.U8(0);
    WriteStreamChunks(m_file, strh, strf, audio.strfData, audio.indxJunk);
    EndChunk(strl);
}

bool AviWriter::BeginMovi() {
    m_moviSizeField = BeginList("LIST", "movi");
    m_moviFourcc = m_moviSizeField + 4;
    m_riffIndex.clear();
    m_riffChunks[kVideo] = m_riffChunks[kAudio] = 0;
    m_riffBytes[kVideo] = m_riffBytes[kAudio] = 0;
    return !m_file.Failed();
}

bool AviWriter::PutParameterSets() {
    const size_t size = m_parameterSets.size();
    const size_t padded = size + (size & 1u);
    m_parameterSetRoom = m_parameterSetRoom != 0 && padded <= kParameterSetRoom ? m_parameterSetRoom : 0;
    if (m_parameterSetRoom == 0 || size == 0) return true;
    const uint64_t strfData = m_streams[kVideo].strfData;
    Bytes length, sets;
    length.U32(static_cast<uint32_t>(40 + size));
    sets.Raw(m_parameterSets.data(), size);
    if (padded != size) sets.U8(0);
    sets.FourCC("JUNK").U32(static_cast<uint32_t>(kParameterSetRoom - padded));
    const uint64_t room = m_parameterSetRoom;
    m_parameterSetRoom = 0;
    // The strf chunk's size and biSize grow by the parameter sets; what is left of the room stays JUNK.
    return m_file.WriteAt(strfData - 4, length.Data(), 4) && m_file.WriteAt(strfData, length.Data(), 4) &&
           m_file.WriteAt(room, sets.Data(), sets.Size());
}

bool AviWriter::Write(const Packet& packet) {
    if (m_parameterSetRoom != 0 && packet.kind == PacketKind::Picture && !PutParameterSets()) return false;
    const uint64_t before = m_streams[kVideo].chunks;
    switch (packet.kind) {
        case PacketKind::Picture:
            if (!WriteChunk(kVideo, packet.bytes, packet.keyframe && !packet.bytes.empty())) return false;
            Count(true, 0, m_streams[kVideo].chunks > before);
            return true;
        case PacketKind::LeftOut:
            // Each an empty chunk, which players take as the picture before repeated.
            for (uint64_t i = 0; i < packet.leftOut; ++i) {
                if (!WriteChunk(kVideo, {}, false)) return false;
            }
            m_tally.leftOutSlots += m_streams[kVideo].chunks - before;
            return true;
        case PacketKind::Sound: {
            const uint64_t sound = m_streams[kAudio].chunks;
            if (!m_audio.Present() || TotalSize(packet.bytes) == 0 || !WriteChunk(kAudio, packet.bytes, true)) return false;
            Count(false, packet.samples, m_streams[kAudio].chunks > sound);
            return true;
        }
        case PacketKind::SoundLeftOut: break;  // an AVI keeps no time without samples: silence is written instead
    }
    return false;
}

uint64_t AviWriter::FillerBytes(uint64_t slots, double soundSeconds) const {
    // Each empty chunk and each chunk of silence costs its header and its index entries.
    const uint64_t chunkCost = 8 + kIndexBytesPerChunk;
    if (!m_audio.Present() || soundSeconds <= 0) return slots * chunkCost;
    const double bytes = soundSeconds * m_audio.bytesPerSecond;
    const double chunks = m_audio.samplesPerFrame != 0 ? soundSeconds * m_audio.sampleRate / m_audio.samplesPerFrame
                                                       : bytes / 4096;
    return slots * chunkCost + static_cast<uint64_t>(bytes + (chunks + 1) * chunkCost);
}

uint64_t AviWriter::ProjectedSize(uint64_t padded) const {
    // Every chunk costs its header and an entry in idx1 or an ix## (a RIFF past the first has no idx1).
    const uint64_t chunks = m_streams[kVideo].chunks + m_streams[kAudio].chunks + 1;
    return m_file.Position() + 8 + padded + kIndexBytesPerChunk * chunks;
}

uint64_t AviWriter::LeftOutAllowed() const {
    const uint64_t projected = ProjectedSize(0);
    return projected >= m_allowance ? 0 : (m_allowance - projected) / (8 + kIndexBytesPerChunk);
}

bool AviWriter::WriteChunk(int stream, const std::vector<Span>& spans, bool keyframe) {
    const size_t total = TotalSize(spans);
    if (total > kSizeMask) return false;  // the index keeps flags in a size's top bits
    const uint32_t size = static_cast<uint32_t>(total);
    const uint64_t padded = size + (size & 1u);
    if (ProjectedSize(padded) > m_allowance) return !m_file.Failed();
    // Leave room for the RIFF's own indexes behind its last chunk.
    const uint64_t entries = m_riffIndex.size() + 1;
    const uint64_t indexHeaders = m_audio.Present() ? 64 : 32;
    const uint64_t indexRoom = indexHeaders + 8 * entries + (m_riffCount == 1 ? 16 * entries : 0);
    const uint64_t riffStart = m_riffSizeField - 4;
    // A RIFF also ends when its index would be large in memory (tiny chunks).
    const bool riffFull = m_file.Position() + 8 + padded + indexRoom - riffStart > m_riffLimit ||
                          m_riffIndex.size() >= kMaxRiffChunks;
    if (!m_riffIndex.empty() && riffFull) {
        if (!CloseRiff(true)) return false;
    }
    const uint64_t position = m_file.Position();
    const uint8_t header[8] = {'0', stream == kVideo ? uint8_t('0') : uint8_t('1'), stream == kVideo ? uint8_t('d') : uint8_t('w'),
                               stream == kVideo ? uint8_t('c') : uint8_t('b'), static_cast<uint8_t>(size),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    m_file.Write(header, sizeof header);
    for (const Span& span : spans) m_file.Write(span.data, span.size);
    if (size & 1u) m_file.Write("", 1);
    m_riffIndex.push_back({static_cast<uint32_t>(position - m_moviFourcc),
                           size | (keyframe ? 0u : kNotKeyframe) | (stream == kAudio ? kAudioChunk : 0u)});
    StreamState& state = m_streams[stream];
    ++state.chunks;
    state.bytes += size;
    if (m_riffCount == 1) ++state.firstRiffChunks;
    if (size > state.largest) state.largest = size;
    ++m_riffChunks[stream];
    m_riffBytes[stream] += size;
    return !m_file.Failed();
}

uint64_t AviWriter::Duration(int stream, uint64_t chunks, uint64_t bytes) const {
    if (stream == kVideo || m_audio.samplesPerFrame != 0) return chunks;
    return bytes / m_audio.blockAlign;
}

bool AviWriter::WriteStandardIndex(int stream) {
    StreamState& state = m_streams[stream];
    if (state.superIndex.size() >= kSuperIndexEntries) return false;
    const uint32_t streamFlag = stream == kAudio ? kAudioChunk : 0u;
    const uint64_t position = m_file.Position();
    const uint32_t count = static_cast<uint32_t>(m_riffChunks[stream]);
    Bytes ix;
    ix.FourCC(stream == kVideo ? "ix00" : "ix01").U32(24 + 8 * count);
    ix.U16(2).U8(0).U8(AVI_INDEX_OF_CHUNKS).U32(count).FourCC(stream == kVideo ? "00dc" : "01wb");
    ix.U64(m_moviFourcc).U32(0);
    // Written a block at a time, so the index is never held twice in memory.
    for (const IndexEntry& entry : m_riffIndex) {
        if ((entry.sizeAndFlag & kAudioChunk) != streamFlag) continue;
        // Offsets point at the chunk's data; bit 31 marks frames that are not keyframes.
        ix.U32(entry.offset + 8).U32(entry.sizeAndFlag & (kSizeMask | kNotKeyframe));
        if (ix.Size() >= kIndexBlock) FlushBlock(m_file, ix);
    }
    FlushBlock(m_file, ix);
    state.superIndex.push_back({position, static_cast<uint32_t>(m_file.Position() - position),
                                static_cast<uint32_t>(Duration(stream, count, m_riffBytes[stream]))});
    return !m_file.Failed();
}

bool AviWriter::WriteLegacyIndex() {
    Bytes idx1;
    idx1.FourCC("idx1").U32(16 * static_cast<uint32_t>(m_riffIndex.size()));
    for (const IndexEntry& entry : m_riffIndex) {
        const bool audio = (entry.sizeAndFlag & kAudioChunk) != 0;
        idx1.FourCC(audio ? "01wb" : "00dc")
            .U32((entry.sizeAndFlag & kNotKeyframe) != 0 ? 0 : AVIIF_KEYFRAME)
            .U32(entry.offset)
            .U32(entry.sizeAndFlag & kSizeMask);
        if (idx1.Size() >= kIndexBlock) FlushBlock(m_file, idx1);
    }
    FlushBlock(m_file, idx1);
    return !m_file.Failed();
}

bool AviWriter::CloseRiff(bool more) {
    const bool openDml = more || m_riffCount > 1;
    if (openDml && !WriteStandardIndex(kVideo)) return false;
    if (openDml && m_audio.Present() && !WriteStandardIndex(kAudio)) return false;
    if (!EndChunk(m_moviSizeField)) return false;
    if (m_riffCount == 1 && !WriteLegacyIndex()) return false;
    if (!EndChunk(m_riffSizeField)) return false;
    if (!more) return true;
    m_riffSizeField = BeginList("RIFF", "AVIX");
    ++m_riffCount;
    return BeginMovi();
}

void AviWriter::SetPictureSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return;
    m_format.width = width;
    m_format.height = height;
}

bool AviWriter::WriteSuperIndex(int stream) {
    const StreamState& state = m_streams[stream];
    Bytes indx;
    indx.FourCC("indx").U32(kIndxSize);
    indx.U16(4).U8(0).U8(AVI_INDEX_OF_INDEXES).U32(static_cast<uint32_t>(state.superIndex.size()));
    indx.FourCC(stream == kVideo ? "00dc" : "01wb");
    indx.U32(0).U32(0).U32(0);
    for (const SuperIndexEntry& entry : state.superIndex) indx.U64(entry.position).U32(entry.size).U32(entry.duration);
    indx.Zeros(8 + kIndxSize - indx.Size());
    return m_file.WriteAt(state.indxJunk, indx.Data(), indx.Size());
}

bool AviWriter::PatchAudioHeaders() {
    const StreamState& audio = m_streams[kAudio];
    Bytes strhLength, rate;
    strhLength.U32(static_cast<uint32_t>(Duration(kAudio, audio.chunks, audio.bytes))).U32(audio.largest);
    bool ok = m_file.WriteAt(audio.strhData + strh::kLength, strhLength.Data(), 8);
    if (m_audio.samplesPerFrame != 0 && audio.chunks > 0) {
        // The average rate of coded frames is known only at the end.
        rate.U32(static_cast<uint32_t>(audio.bytes * m_audio.sampleRate / (audio.chunks * m_audio.samplesPerFrame)));
        ok = ok && m_file.WriteAt(audio.strfData + waveformat::kAvgBytesPerSec, rate.Data(), 4);
    }
    return ok;
}

bool AviWriter::PatchHeaders() {
    const StreamState& video = m_streams[kVideo];
    const uint32_t bufferSize = video.largest + 8;
    Bytes size, frame, strfSize;
    size.U32(m_format.width).U32(m_format.height);
    frame.U16(static_cast<uint16_t>(m_format.width)).U16(static_cast<uint16_t>(m_format.height));
    strfSize.U32(m_format.width).U32(m_format.height);
    Bytes image;
    image.U32(m_format.width * m_format.height * 3);
    if (!m_file.WriteAt(m_avihData + avih::kWidth, size.Data(), 8) || !m_file.WriteAt(video.strhData + strh::kFrameRight, frame.Data(), 4) ||
        !m_file.WriteAt(video.strfData + bitmapinfo::kWidth, strfSize.Data(), 8) || !m_file.WriteAt(video.strfData + bitmapinfo::kSizeImage, image.Data(), 4))
        return false;
    Bytes avihFrames, avihBuffer, maxRate, strhLength;
    const uint64_t videoRate = static_cast<uint64_t>(video.largest) * m_format.rate / m_format.scale;
    maxRate.U32(static_cast<uint32_t>(videoRate + (m_audio.Present() ? m_audio.bytesPerSecond : 0)));
    avihFrames.U32(static_cast<uint32_t>(video.firstRiffChunks));
    avihBuffer.U32(bufferSize);
    strhLength.U32(static_cast<uint32_t>(video.chunks)).U32(bufferSize);
    bool ok = m_file.WriteAt(m_avihData + avih::kMaxBytesPerSec, maxRate.Data(), 4) && m_file.WriteAt(m_avihData + avih::kTotalFrames, avihFrames.Data(), 4) &&
              m_file.WriteAt(m_avihData + avih::kSuggestedBufferSize, avihBuffer.Data(), 4) &&
              m_file.WriteAt(video.strhData + strh::kLength, strhLength.Data(), 8);
    if (ok && m_audio.Present()) ok = PatchAudioHeaders();
    if (!ok || m_riffCount == 1) return ok;

    Bytes odml;
    odml.FourCC("LIST").U32(kOdmlListSize).FourCC("odml").FourCC("dmlh").U32(kDmlhSize);
    odml.U32(static_cast<uint32_t>(video.chunks)).Zeros(kDmlhSize - 4);
    return WriteSuperIndex(kVideo) && (!m_audio.Present() || WriteSuperIndex(kAudio)) &&
           m_file.WriteAt(m_odmlJunk, odml.Data(), odml.Size());
}

bool AviWriter::Finish() {
    return CloseRiff(false) && PatchHeaders() && !m_file.Failed();
}
