// Writes the pictures and the sound as Matroska: an EBML header, one Segment
// with Info (the duration, and the recording's date as DateUTC where it has
// one), Tracks (H.264 / H.265 with their decoder configuration as private
// data; AAC, MPEG audio, AC-3, PCM, and G.711 the way Matroska carries
// WAVEFORMATEX formats), Clusters of SimpleBlocks timed in milliseconds at
// each picture's presentation time, and Cues on keyframes for seeking.
// Clusters are gathered in memory (a few seconds, at most kMaxClusterBytes)
// and written whole; the header fields that depend on the whole file are
// reserved and filled in at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/MediaWriter.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/Files.h"

class MatroskaWriter : public MediaWriter {
public:
    static constexpr size_t kMaxClusterBytes = 8u << 20;

    MatroskaWriter(OutputFile& file, const StreamFormat& video, const AudioFormat& audio)
        : m_file(file), m_video(video), m_audio(audio) {}

    bool Begin() override;
    // A picture left out takes no bytes: the next one's time says it.
    bool WriteFrame(const std::vector<Span>& spans, const PictureInfo& picture) override;
    bool WriteAudio(const uint8_t* data, size_t size) override;
    void SetPictureSize(uint32_t width, uint32_t height) override;
    bool Finish() override;
    uint64_t EmptyChunksAllowed() const override { return UINT64_MAX; }
    uint64_t FrameCount() const override { return m_slots; }

private:
    struct Cue {
        uint64_t time;      // ms
        uint64_t position;  // of the cluster, from the segment's data
    };
    // A block waiting in the cluster being gathered: a picture's time is known
    // only once the cluster is complete (where it is shown may depend on the
    // pictures decoded after it).
    struct Block {
        int track;
        int64_t time;  // ms: the sound's; a picture's decoding time until the cluster is written
        bool keyframe;
        DisplayOrder order;
        int32_t shownAfter;
        size_t header = 0;  // where its SimpleBlock header stands in m_clusterData
    };
    bool WriteTracks();
    // Starts a block of about `size` bytes in the cluster (its header, the
    // time left to fill in); false when it is left out (the output's bound)
    // or the file failed.
    bool OpenBlock(Block block, size_t size);
    // The block's data has been appended: its size goes into its header.
    void CloseBlock();
    bool FlushCluster();
    bool PatchPictureSize();
    uint64_t MillisecondsOfSlots(double slots) const;

    OutputFile& m_file;
    StreamFormat m_video;
    AudioFormat m_audio;
    uint64_t m_segmentSizeField = 0;
    uint64_t m_segmentData = 0;
    uint64_t m_seekVoid = 0;      // reserved for the SeekHead
    uint64_t m_durationField = 0;  // the Duration's float
    uint64_t m_tracksPosition = 0;
    uint64_t m_widthField = 0;  // PixelWidth's value, PixelHeight's six bytes on
    uint64_t m_infoPosition = 0;
    bool m_tracksWritten = false;
    uint64_t m_slots = 0;          // pictures, left-out ones included
    uint64_t m_soundSamples = 0;
    // The cluster being gathered: its blocks, headers and data one after
    // another as they will be written, and what each block is.
    std::vector<Block> m_cluster;
    std::vector<uint8_t> m_clusterData;
    int64_t m_clusterStart = -1;  // decoding time of its first block, ms
    PresentationOrder m_presentation;
    int32_t m_firstShown = -1;  // slots the first picture is shown after its decoding: time 0
    std::vector<Cue> m_cues;
};
