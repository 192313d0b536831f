// Writes a video stream, and a sound stream when the recording has one, as
// AVI: a plain AVI 1.0 file with an idx1 index
// while the file stays within one RIFF, and the OpenDML extension beyond it
// (AVIX RIFFs of at most 1 GiB, ix00 standard indexes, an indx super index
// and dmlh) so that files of many GB stay readable. The space for indx and
// the odml list is reserved as JUNK and filled in only when it is needed.
// The caller interleaves: chunks are stored in the order they are written.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/formats/AudioFormat.h"
#include "transcoda/writers/shared/MediaWriter.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/Files.h"

class AviWriter : public MediaWriter {
public:
    static constexpr uint64_t kDefaultRiffLimit = 1ull << 30;
    static constexpr uint32_t kSuperIndexEntries = 256;
    // The chunks one RIFF holds at most: its index is kept in memory until
    // the RIFF ends (8 bytes a chunk, 8 MB at most).
    static constexpr size_t kMaxRiffChunks = 1u << 20;

    AviWriter(OutputFile& file, const StreamFormat& format, uint64_t riffLimit = kDefaultRiffLimit,
              const AudioFormat& audio = AudioFormat())
        : m_file(file), m_format(format), m_audio(audio), m_riffLimit(riffLimit) {}

    // The recording's date (SetRecordedAt) goes into the header's IDIT
    // chunk, as cameras write it.
    bool Begin() override;
    UnitForm UnitsForm() const override { return UnitForm::StartCodes; }
    bool StoresRuns() const override { return false; }
    // Each packet is a chunk, stored where it comes. A picture left out is
    // an empty chunk, which players take as the last picture repeated.
    bool Write(const Packet& packet) override;
    void SetPictureSize(uint32_t width, uint32_t height) override;
    // Writes the indexes and patches the headers.
    bool Finish() override;
    uint64_t LeftOutAllowed() const override;
    uint64_t FillerBytes(uint64_t slots, double soundSeconds) const override;
    uint64_t SlotsWritten() const override { return m_streams[kVideo].chunks; }

private:
    enum { kVideo = 0, kAudio = 1 };
    // Eight bytes a chunk: a RIFF of small pictures holds hundreds of thousands.
    struct IndexEntry {
        uint32_t offset;        // of the chunk header, from the "movi" fourcc (a RIFF stays below 4 GiB)
        uint32_t sizeAndFlag;   // the data's size, unpadded, below 1 GiB; flags in the top bits
    };
    static constexpr uint32_t kNotKeyframe = 0x80000000u;
    static constexpr uint32_t kAudioChunk = 0x40000000u;
    static constexpr uint32_t kSizeMask = 0x3FFFFFFFu;
    struct SuperIndexEntry {
        uint64_t position;  // of the ix## chunk
        uint32_t size;      // of the ix## chunk, header included
        uint32_t duration;  // in the stream's own units
    };
    struct StreamState {
        uint64_t strhData = 0;
        uint64_t strfData = 0;
        uint64_t indxJunk = 0;
        uint64_t chunks = 0;
        uint64_t firstRiffChunks = 0;
        uint64_t bytes = 0;
        uint32_t largest = 0;
        std::vector<SuperIndexEntry> superIndex;
    };

    uint64_t BeginList(const char* listType, const char* fourcc);
    bool EndChunk(uint64_t sizeFieldPosition);
    void WriteRecordedAt();
    void WriteVideoHeaders();
    void WriteAudioHeaders();
    bool BeginMovi();
    bool WriteChunk(int stream, const std::vector<Span>& spans, bool keyframe);
    // H.265 coded as fields: the parameter sets into the room kept after the
    // stream format, at the first picture.
    bool PutParameterSets();
    static constexpr uint32_t kParameterSetRoom = 1024;
    // The file's size with one more chunk of `padded` bytes, indexes counted.
    uint64_t ProjectedSize(uint64_t padded) const;
    static constexpr uint64_t kIndexBytesPerChunk = 24;  // idx1 (16) and ix## (8) entries
    bool CloseRiff(bool more);
    bool WriteStandardIndex(int stream);
    // A stream's length in its own units: frames, or blocks of samples.
    uint64_t Duration(int stream, uint64_t chunks, uint64_t bytes) const;
    static constexpr size_t kIndexBlock = 64 * 1024;
    bool WriteLegacyIndex();
    bool PatchHeaders();
    bool PatchAudioHeaders();
    bool WriteSuperIndex(int stream);

    OutputFile& m_file;
    StreamFormat m_format;
    AudioFormat m_audio;
    uint64_t m_riffLimit;

    uint64_t m_riffSizeField = 0;
    uint64_t m_moviSizeField = 0;
    uint64_t m_moviFourcc = 0;  // position of "movi": idx1 and ix## offsets are relative to it
    uint64_t m_avihData = 0;
    uint64_t m_odmlJunk = 0;
    uint32_t m_riffCount = 0;
    StreamState m_streams[2];
    uint64_t m_riffChunks[2] = {0, 0};  // chunks and bytes of each stream in the current RIFF
    uint64_t m_riffBytes[2] = {0, 0};
    std::vector<IndexEntry> m_riffIndex;  // the chunks of the current RIFF
    uint64_t m_parameterSetRoom = 0;      // where the room for the parameter sets is, until filled
};
