// Writes one video stream as AVI: a plain AVI 1.0 file with an idx1 index
// while the file stays within one RIFF, and the OpenDML extension beyond it
// (AVIX RIFFs of at most 1 GiB, ix00 standard indexes, an indx super index
// and dmlh) so that files of many GB stay readable. The space for indx and
// the odml list is reserved as JUNK and filled in only when it is needed.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/Files.h"
#include "transcoda/ParameterSets.h"
#include "transcoda/Spans.h"

class AviWriter {
public:
    static constexpr uint64_t kDefaultRiffLimit = 1ull << 30;
    static constexpr uint32_t kSuperIndexEntries = 256;

    AviWriter(OutputFile& file, const StreamFormat& format, uint64_t riffLimit = kDefaultRiffLimit)
        : m_file(file), m_format(format), m_riffLimit(riffLimit) {}

    bool Begin();
    // One picture given as the spans it is made of (written in order).
    bool WriteFrame(const std::vector<Span>& spans, bool keyframe);
    // The picture size the headers give, when it differs from the format's
    // (a stream whose size changes: the largest, so players allocate enough).
    void SetPictureSize(uint32_t width, uint32_t height);
    // Writes the indexes and patches the headers; the file stays open.
    bool Finish();

    uint64_t FrameCount() const { return m_totalFrames; }
    uint32_t RiffCount() const { return m_riffCount; }

private:
    // Eight bytes a picture: a RIFF of small pictures holds hundreds of thousands.
    struct IndexEntry {
        uint32_t offset;        // of the chunk header, from the "movi" fourcc (a RIFF stays below 4 GiB)
        uint32_t sizeAndFlag;   // the data's size, unpadded; bit 31 set for a picture that is no keyframe
    };
    struct SuperIndexEntry {
        uint64_t position;  // of the ix00 chunk
        uint32_t size;      // of the ix00 chunk, header included
        uint32_t frames;
    };

    uint64_t BeginList(const char* listType, const char* fourcc);
    bool EndChunk(uint64_t sizeFieldPosition);
    bool BeginMovi();
    bool CloseRiff(bool more);
    bool WriteStandardIndex();
    static constexpr uint32_t kNotKeyframe = 0x80000000u;
    static constexpr size_t kIndexBlock = 64 * 1024;
    bool WriteLegacyIndex();
    bool PatchHeaders();

    OutputFile& m_file;
    StreamFormat m_format;
    uint64_t m_riffLimit;

    uint64_t m_riffSizeField = 0;
    uint64_t m_moviSizeField = 0;
    uint64_t m_moviFourcc = 0;  // position of "movi": idx1 and ix00 offsets are relative to it
    uint64_t m_avihData = 0;
    uint64_t m_strhData = 0;
    uint64_t m_strfData = 0;
    uint64_t m_indxJunk = 0;
    uint64_t m_odmlJunk = 0;
    uint32_t m_riffCount = 0;
    uint64_t m_totalFrames = 0;
    uint64_t m_firstRiffFrames = 0;
    uint32_t m_largestFrame = 0;
    std::vector<IndexEntry> m_riffIndex;  // the frames of the current RIFF
    std::vector<SuperIndexEntry> m_superIndex;
};
