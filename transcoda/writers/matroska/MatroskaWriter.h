// Writes the pictures and the sound as Matroska: an EBML header, one Segment
// with Info (the duration, and the recording's date as DateUTC where it has
// one), Tracks (H.264 / H.265 with their decoder configuration as private
// data; AAC, MPEG audio, AC-3, PCM, and G.711 the way Matroska carries
// WAVEFORMATEX formats), Clusters of SimpleBlocks timed in milliseconds at
// each picture's presentation time, and Cues on keyframes for seeking; on
// demand a subtitle track (S_TEXT/UTF8) that reads the time of day, one
// cue a second, each in a small cluster of its own between the others.
// Clusters are gathered in memory by the pipeline (about a second, at most
// kMostRunBytes) and written whole; the header fields that depend on the whole file are
// reserved and filled in at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transcoda/formats/TimeOfDayCues.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/writers/shared/MediaWriter.h"
#include "transcoda/writers/shared/RunLimits.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/Files.h"

class MatroskaWriter : public MediaWriter {
public:
    // `timeTrack`: a subtitle track of the time of day (SetTimeOfDay).
    MatroskaWriter(OutputFile& file, const StreamFormat& video, const AudioFormat& audio, bool timeTrack = false)
        : m_file(file), m_video(video), m_audio(audio), m_timeTrack(timeTrack) {}

    UnitForm UnitsForm() const override { return UnitForm::Lengths; }
    bool StoresRuns() const override { return true; }
    // Room for a SimpleBlock's header in front of each block's bytes.
    size_t PacketHeadroom() const override { return kBlockHeader; }
    bool Begin() override;
    // A cluster ends before a keyframe once it lasts a second, before any
    // block too far in time from its start for a block's 16-bit time, and
    // before any block once it is full.
    bool RunEndsBefore(const PacketRun& run, const Packet& next) const override;
    // One cluster. A picture left out takes no bytes: the next one's time says it.
    bool WriteRun(PacketRun& run) override;
    void SetPictureSize(uint32_t width, uint32_t height) override;
    bool Finish() override;
    uint64_t SlotsWritten() const override { return m_slots; }
    bool KeepsSoundTime() const override { return true; }

private:
    static constexpr size_t kBlockHeader = 9;  // SimpleBlock: ID, four-byte size, track, time, flags
    struct Cue {
        uint64_t time;      // ms
        uint64_t position;  // of the cluster, from the segment's data
    };
    // A block of the cluster being written.
    struct Block {
        size_t entry;  // in the run
        int track;
        int64_t time;  // ms
    };
    bool WriteTracks();
    // A packet's decoding time in ms: a picture's slot, or the sound's first sample.
    int64_t TimeOf(PacketKind kind, uint64_t at) const;
    bool PatchPictureSize();
    // The time of day's cues that begin before `beforeMs`, each in a cluster
    // of its own (the last ending at `endMs`, the output's end, when known).
    bool WriteTimeCues(int64_t beforeMs, int64_t endMs = INT64_MAX);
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
    std::vector<Block> m_blocks;  // of the cluster being written, its room kept
    int32_t m_firstShown = -1;  // slots the first picture is shown after its decoding: time 0
    std::vector<Cue> m_cues;
    bool m_timeTrack;
    std::unique_ptr<TimeOfDayCues> m_timeCues;  // once the time of day is known
};
