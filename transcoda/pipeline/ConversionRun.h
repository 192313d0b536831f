// One conversion as it runs: the recording's blocks go into the source, its
// units into pictures, the pictures (timed by the clock, some held until it
// knows where they go) and the sound (aligned and interleaved) into the
// writer through the feed. Each step is a method; Run drives them.
#pragma once

#include <cstdint>
#include <memory>

#include "transcoda/audio/FlacSound.h"
#include "transcoda/audio/SoundInterleaver.h"
#include "transcoda/pipeline/Pipeline.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/pipeline/WriterFeed.h"
#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/HeldPictures.h"

// How a conversion ended, as it ran: the reasons are told apart afterwards.
struct Ending {
    bool complete = false;
    bool readFailed = false;
    bool stopped = false;
    uint64_t pictures = 0;
};

class ConversionRun {
public:
    ConversionRun(OutputFile& file, const RecordingFormat& format, const ConversionOptions& options);
    Ending Run(const BlockReader& read, uint64_t size);

private:
    // The steps, each false when the output failed.
    bool WritePicture();                       // the picture just completed
    bool WriteHeld(uint64_t leftOutBefore);    // the pictures the clock held
    bool WriteLeftOut(uint64_t count);         // as many as the output's bound allows
    bool WriteSound();                         // the sound up to a little past the pictures
    bool Drain();                              // every unit the source has ready
    bool Finish();                             // what waits at the end, then the file's last parts

    OutputFile& m_file;
    const RecordingFormat& m_format;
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
    std::unique_ptr<SoundInterleaver> m_sound;
    SoundSink* m_soundSink = nullptr;  // the FLAC coder, or the feed
    double m_frameSeconds;
    Ending m_ending;
};
