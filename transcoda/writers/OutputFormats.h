// The formats a conversion writes, one row each: the only place that names
// them. The pipeline makes a format's writer from its row; the command line
// takes its name, names its outputs with its extension and says its label;
// the report says which sound it leaves out and why. A new format is a
// folder of its writer beside avi/, mp4/ and matroska/, and a row here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/Files.h"
#include "transcoda/writers/shared/MediaWriter.h"

// What a writer is made with.
struct WriterSetup {
    StreamFormat video;
    AudioFormat audio;     // none when the format leaves the recording's sound out
    uint64_t riffLimit = 0;  // AVI: the size of each RIFF before the file continues as OpenDML; 0: 1 GB
    // The parameter sets change on the way (joined recordings of different
    // sizes): a format that declares them once says they come in band too.
    bool parameterSetsChange = false;
    // A subtitle track of the time of day (SetTimeOfDay gives its start),
    // where the format carries one.
    bool timeTrack = false;
};

// How a format keeps a recording's sound: as recorded, coded again as FLAC
// (losslessly: where the recorded samples have no place players read), or
// not at all.
enum class SoundKept { AsRecorded, AsFlac, LeftOut };

struct OutputFormat {
    const char* name;       // as the command line takes it: "mp4"
    const char* extension;  // of its files, without the dot
    const char* label;      // in messages: "MP4"
    const char* note;       // for the command line's help: what it is good for ("" when nothing)
    // How it keeps sound of this format, and when it leaves it out, why
    // (words after the sound's name: "has no place in ...").
    SoundKept (*keeps)(const AudioFormat& audio, const char** reason);
    std::unique_ptr<MediaWriter> (*make)(OutputFile& file, const WriterSetup& setup);
    // Whether it can hide the pictures before a window's start (an edit
    // list), so that a cut starts at any picture, not only at a key picture.
    bool hidesLead = false;
    // Whether it carries a subtitle track of the time of day (the others get a .srt beside them).
    bool carriesTimeTrack = false;
    // The longest gap between joined recordings it keeps as time, in ms; a
    // longer one starts a new output. 0: any (its timestamps jump, for nothing).
    int64_t longestJoinedGapMs = 0;
};

// Every format, the default first.
const std::vector<OutputFormat>& OutputFormats();
const OutputFormat& DefaultOutputFormat();
// The format of that name; null when there is none.
const OutputFormat* FindOutputFormat(const std::string& name);
