// Writes the pictures and the sound as fragmented ISO base media (MP4): the
// movie header at the front (so a player, a browser among them, starts as
// soon as it has it and the first fragment), then fragments of about a
// second each (a moof telling each picture's size, keyframe flag, decoding
// duration and presentation offset, and each sound frame's, then the mdat
// with their bytes). Pictures as avc1 / hvc1 with avcC / hvcC (avc3 / hev1 where they change
// on the way: joined recordings of different sizes), parameter
// sets kept in band too; sound as mp4a (AAC, MPEG audio), ac-3, or fLaC (the
// recorders' G.711 and PCM, coded again as FLAC by the pipeline); on demand
// a timed-text track (tx3g) that reads the time of day, a cue a second. Offsets
// count from each fragment, so a file past 4 GB needs no wider field, and
// memory holds one fragment at most (kMostRunBytes). The durations are
// filled in at the end.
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

class Boxes;

class Mp4Writer : public MediaWriter {
public:
    UnitForm UnitsForm() const override { return UnitForm::Lengths; }
    bool StoresRuns() const override { return true; }

    // `inBand`: the parameter sets change on the way (avc3 / hev1);
    // `timeTrack`: a timed-text track (tx3g) of the time of day (SetTimeOfDay).
    Mp4Writer(OutputFile& file, const StreamFormat& video, const AudioFormat& audio, bool inBand = false,
              bool timeTrack = false)
        : m_file(file), m_video(video), m_audio(audio), m_inBand(inBand), m_timeTrack(timeTrack) {}

    bool Begin() override;
    // A fragment ends before a keyframe once it holds a second of pictures,
    // or before any picture once it is full.
    bool RunEndsBefore(const PacketRun& run, const Packet& next) const override;
    // One fragment. A picture left out lengthens the one before it.
    bool WriteRun(PacketRun& run) override;
    void SetPictureSize(uint32_t width, uint32_t height) override;
    // The edit list starts the presentation that many slots later.
    void HideLead(uint64_t slots) override { m_hiddenSlots = slots; }
    bool Finish() override;
    uint64_t SlotsWritten() const override { return m_slots; }
    bool KeepsSoundTime() const override { return true; }

private:
    struct Sample {
        uint32_t duration;
        uint32_t size;
        uint32_t flags;
        int32_t offset;  // presentation after decoding, in the track's units (never negative)
        size_t at;       // its bytes in the run
    };
    struct Track {
        uint32_t id = 0;
        std::vector<Sample> samples;
        uint64_t start = 0;  // decoding time of the first sample
        size_t bytes = 0;
    };
    bool WriteMovie();
    void VideoTrack(Boxes& moov);
    void SoundTrack(Boxes& moov);
    bool HasSound() const { return m_audio.Present() && m_audio.sampleRate != 0; }
    // The recording's date in the headers' count (seconds since 1904), 0 when unknown.
    uint64_t CreationTime() const;
    // Gathers the run's samples into the two tracks, within the output's bound.
    bool TakeSamples(const PacketRun& run);
    bool WriteFragment(const PacketRun& run);
    void TextTrack(Boxes& moov);
    bool HasText() const { return m_timeTrack && m_timeOfDayMs != 0; }
    // The time of day's cues that begin before `beforeMs` (presentation
    // time), as samples of the text track (their bytes in m_textBytes).
    void TakeTimeCues(int64_t beforeMs, int64_t endMs);
    // Where the pictures taken so far end, in presentation ms.
    int64_t PicturesEndMs() const;

    OutputFile& m_file;
    StreamFormat m_video;
    AudioFormat m_audio;
    bool m_inBand;
    bool m_timeTrack;
    std::unique_ptr<TimeOfDayCues> m_cues;  // once the time of day is known
    std::vector<uint8_t> m_textBytes;      // of the fragment being written
    uint64_t m_textTime = 0;               // ms
    uint64_t m_hiddenSlots = 0;
    bool m_movieWritten = false;
    // Where the fields filled in at the end are.
    uint64_t m_movieDuration = 0, m_fragmentDuration = 0, m_videoDuration = 0, m_soundDuration = 0, m_trackSize = 0;
    uint64_t m_slots = 0;
    uint64_t m_editStart = 0;  // the edit list's media time
    bool m_editSet = false;
    uint64_t m_videoTime = 0;  // decoding time of the next picture, in the video track's units
    uint64_t m_soundTime = 0;  // samples
    uint32_t m_fragments = 0;
    Track m_pictures, m_sound, m_text;  // of the fragment being written
};
