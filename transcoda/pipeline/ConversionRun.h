// One conversion as it runs: the recording's blocks go into the source, its
// units into pictures, the pictures (timed by the clock, some held until it
// knows where they go) and the sound (aligned and interleaved) into the
// writer through the feed. Each step is a method; Run drives them for one
// recording, RunJoined for several in a row: each recording has its own
// source, pictures and clock, and the output's timeline carries the time
// of day from one to the next (PictureGate says which pictures it takes).
#pragma once

#include <cstdint>
#include <memory>

#include "transcoda/audio/FlacSound.h"
#include "transcoda/audio/SoundInterleaver.h"
#include "transcoda/pipeline/PictureGate.h"
#include "transcoda/pipeline/Pipeline.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/pipeline/WriterFeed.h"
#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/CodedSlices.h"
#include "transcoda/video/DecodingTimes.h"
#include "transcoda/video/HeldPictures.h"

// How a conversion ended, as it ran: the reasons are told apart afterwards.
struct Ending {
    bool complete = false;
    bool readFailed = false;
    bool stopped = false;
    uint64_t pictures = 0;
    uint64_t gapSlots = 0;  // of them, the slots of pictures left out
    WriterTally stored;     // what the writer stored, by its own count
    double soundSeconds = 0;  // of it, the sound's
};

class ConversionRun {
public:
    ConversionRun(OutputFile& file, const RecordingFormat& format, const ConversionOptions& options);
    Ending Run(const BlockReader& read, uint64_t size, const ZeroPasser& passZeros = {}, FirstBytes first = {});
    // `recordings` in time order, each read by its reader in `reads` (and
    // its runs of zeros passed over by the one in `passZeros`, where given);
    // their sizes add up to `size`. The run's format (given when made) is the output's.
    Ending RunJoined(const std::vector<JoinedRecording>& recordings, const std::vector<BlockReader>& reads, uint64_t size,
                     const TimeWindow& window, JoinedOutcome& outcome, const std::vector<ZeroPasser>& passZeros = {});

private:
    // The steps, each false when the output failed.
    void BeginRecording(const RecordingFormat& format);  // its own source, pictures and clock
    // Its blocks, to its end or a close; runs of zeros its source passes over unseen are left unread where `passZeros` can.
    bool Read(const BlockReader& read, uint64_t total, const ZeroPasser& passZeros = {},
              FirstBytes first = {});
    void Announce(const uint8_t* block, size_t size);  // a block about to be handed to the source
    bool Progress(uint64_t total);  // the percentage of `total` read; false when the run was stopped
    bool EndRecording();                       // what its source and clock still hold
    bool TakePicture();                        // the picture just completed: through the gate, if any
    bool WritePicture(const std::vector<Span>& bytes, bool keyframe, const OrderCount& order, const PesTimestamps& time);
    bool WriteHeld(uint64_t leftOutBefore);    // the pictures the clock held
    bool WriteLeftOut(uint64_t count);         // as many as the output's bound allows
    void Allow();                              // the output's bound: from what was read, and the gaps' filler
    bool WriteSound();                         // the sound up to a little past the pictures
    bool Drain();                              // every unit the source has ready
    bool Finish();                             // what waits at the end, then the file's last parts
    bool Complete();                           // the file's last parts
    // A joined recording's first picture taken: the gap before it.
    bool JoinAt(int64_t ms, const PesTimestamps& time);
    int64_t TimeOfDay(const PesTimestamps& time);  // of the picture just completed
    // The picture slots from `firstMs` shown before `openMs`.
    uint64_t SlotsBefore(int64_t firstMs, double openMs) const;
    double ShownSeconds() const;
    // Where a joined output's sound from this recording ends, in its seconds
    // shown: the window's end, or where the next recording takes over
    // (infinite where neither).
    double SoundEndSeconds() const;
    // A time of day in a started joined output's seconds shown.
    double OutputSecondsAt(int64_t ms) const;  // of the pictures handed on, those a writer hides left out
    double PictureTicks() const;  // a picture's spacing in 90 kHz ticks

    OutputFile& m_file;
    const RecordingFormat* m_format;  // the recording being read
    const ConversionOptions& m_options;
    // The sound: coded again as FLAC on its way to the writer where the
    // format keeps it so; what the output carries.
    std::unique_ptr<FlacSound> m_flac;
    AudioFormat m_audio;
    std::unique_ptr<MediaWriter> m_writer;
    std::unique_ptr<WriterFeed> m_feed;
    // The source outlives the last picture, whose units may still be in its buffer.
    std::unique_ptr<RecordingSource> m_source;
    std::unique_ptr<AccessUnitBuilder> m_units;
    HeldPictures m_held;
    // Where the clock places pictures by their decoding times: those of the
    // pictures without a stamp.
    std::unique_ptr<DecodingTimes> m_decodingTimes;
    int64_t m_delayPictures = 0;  // the recording's first picture is decoded this many pictures before it is shown
    std::unique_ptr<SoundInterleaver> m_sound;
    SoundSink* m_soundSink = nullptr;  // the FLAC coder, or the feed
    double m_frameSeconds;
    StreamFormat m_video;  // the output's
    AudioFormat m_soundIn;  // the sound the interleaver takes (before FLAC)
    uint32_t m_maxWidth = 0, m_maxHeight = 0;
    size_t m_recording = 0;  // the place of the recording being read among a joined output's
    CodedSlices m_slices;    // for the options' onSlice
    Ending m_ending;
    uint64_t m_read = 0;            // bytes of the recordings read (or passed over as zeros) so far
    uint64_t m_fillerAllowed = 0;   // what the gaps between joined recordings may add to the output

    // Joined recordings: the gate of the recording being read, its time of
    // day, and the output's.
    struct Joining {
        std::unique_ptr<PictureGate> gate;
        int64_t recordingMs = 0;   // its first picture's time of day
        int64_t lastMs = 0;        // the last picture's, for one without a timestamp
        uint64_t seen = 0;         // its pictures so far
        bool soundFits = true;     // its sound is of the output's format
        bool started = false;      // the output has its first picture
        int64_t outputMs = 0;      // the time of day of the output's slot 0
        int64_t firstShownMs = 0;  // of the output's first picture shown
        uint64_t hiddenSlots = 0;  // slots before the window's start that the writer hides
        bool closed = false;       // the window closed in this recording
        int64_t closeMs = TimeWindow::kOpen;  // the window's end: no sound at or after it
        int64_t nextMs = TimeWindow::kOpen;   // the next recording's first picture, in the window
        double nextLeadSeconds = 0;           // how far its sound starts before it
        JoinedPart* part = nullptr;
    };
    std::unique_ptr<Joining> m_join;
};
