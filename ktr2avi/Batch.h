// Converts recordings on several threads at once, each through the same door
// as the window's library (FileConversion: NAME.avi.converting, renamed into
// place only when complete, nothing left behind on failure or stop). Each
// result says why a recording failed, in words a user understands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ktr2avi/Progress.h"
#include "ktr2avi/Recordings.h"
#include "transcoda/pipeline/Pipeline.h"

struct Result {
    enum class Outcome { Waiting, Converted, Probed, Skipped, Failed, Interrupted };
    Outcome outcome = Outcome::Waiting;
    std::string reason;
    bool probed = false;  // `format` holds what the probe found
    RecordingFormat format;
    ConversionOutcome conversion;
    std::string soundLeftOut;  // why the output has no sound although the recording has
    // A file of several cameras: the outputs of those after the first (NAME_chK.EXT, K as the framing numbers them from 1).
    std::vector<std::string> cameraOutputs;
    double seconds = 0;
    // With BatchOptions::hash: the recording as read, the output as written,
    // the pictures' coded slices ("" when not known).
    std::string sourceSha256, outputSha256, picturesSha256;
    // --probe: the pictures counted from the first and last timestamps (the
    // recording's start and end read, not its middle), not one by one.
    bool estimated = false;
};

const char* OutcomeName(Result::Outcome outcome);

struct BatchOptions {
    int jobs = 1;
    bool skipExisting = false;
    bool overwrite = false;  // else an output another recording made is never replaced
    bool probeOnly = false;  // read every recording as the conversion would, write nothing
    const OutputFormat* output = &DefaultOutputFormat();
    bool hash = false;  // SHA-256 of each recording, its output and its pictures
    bool timeTrack = false;  // the time of day on screen: a subtitle track, or a .srt beside the output
    int64_t clockOffsetMs = 0;
    FramingChoice framing;  // --framing
    std::vector<std::string> arguments;  // the command's, for the report
};

class Batch {
public:
    Batch(std::vector<Recording> recordings, BatchOptions options, const std::atomic<bool>& stop);

    // Runs every recording; `finished` is called (one call at a time) as each ends.
    void Run(const std::function<void(size_t index)>& finished);

    const std::vector<Recording>& Recordings() const { return m_recordings; }
    const Result& ResultOf(size_t index) const { return m_results[index]; }
    const BatchOptions& Options() const { return m_options; }

    // Why the run stopped before its end, when an output folder refused
    // outputs ("" when it did not): said once, for every recording.
    std::string Halted() const;

    // For the live line, with `finished` recordings done.
    Progress Now(size_t finished) const;

private:
    void Work(size_t index, const std::function<void(size_t)>& finished);
    void Convert(size_t index);
    // The four things a recording's turn can be: skipped (its output is
    // newer), read into nothing (--probe), converted, or failed before either.
    void Skip(const Recording& recording, Result& result) const;
    void ProbeOnly(const Recording& recording, ConversionOptions& options, Result& result) const;
    void ConvertToOutput(const Recording& recording, ConversionOptions& options, Result& result);
    bool Skippable(const Recording& recording) const;
    bool ProbeOne(const Recording& recording, Result& result) const;
    // A recording whose output folder cannot be written: the first stops the
    // run; those in flight beside it are left not started.
    void FolderRefused(const std::string& folder, Result& result);
    // A conversion that did not complete: interrupted, or failed and why (`which`: what it was of).
    void Unfinished(const ConversionOutcome& outcome, const std::string& which, Result& result) const;
    // The cameras after the first of a file that holds several, each to an output of its own.
    void ConvertOtherCameras(const Recording& recording, const ConversionOptions& options, Result& result);
    std::string OutputKind() const;  // "AVI", "MP4", "MKV"

    std::vector<Recording> m_recordings;
    BatchOptions m_options;
    const std::atomic<bool>& m_stop;
    std::vector<Result> m_results;
    std::unique_ptr<std::atomic<int32_t>[]> m_percent;  // -1: not started
    std::mutex m_finishing;
    mutable std::mutex m_halting;
    std::string m_halted;
};
