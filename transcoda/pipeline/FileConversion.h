// The one door to converting a recording into a file, for every program that
// does it (the entry points' worker, ktr2avi): the recording is probed and
// the output goes through the OutputDoor (NAME.converting, put in place
// only when complete, removed on failure or stop). The caller keeps only what is its own: handles and
// percentages, reports and live lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "transcoda/io/Files.h"
#include "transcoda/pipeline/OutputDoor.h"
#include "transcoda/pipeline/Pipeline.h"

class FileConversion {
public:
    enum class Opened { Ready, SourceUnreadable, SourceNotRecognised, OutputNotWritable };
    // Called before each block is read, with the bytes read so far (a test's
    // hook for failures in the middle of a conversion).
    using ReadWatcher = std::function<void(uint64_t bytesRead)>;

    FileConversion() = default;
    ~FileConversion() = default;
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Probes `source` and makes the temporary file beside `output` (a stale
    // one from a crash is replaced).
    // `framing` as ProbeRecording takes it; `camera`: where the framing numbers
    // its cameras, the one to convert (-1: the first).
    Opened Open(const std::string& source, const std::string& output, const FramingChoice& framing = {}, int64_t camera = -1);
    // What the probe found (after Open).
    const ProbeResult& Probe() const { return m_probe; }
    // Converts into the temporary file, then renames it into place or removes it.
    ConversionOutcome Run(const ConversionOptions& options, const ReadWatcher& watch = {});

    // Removes the temporary file of a conversion opened and not run, if any.
    void Discard();

    // The suffix of a file being written.
    static constexpr const char* kTemporarySuffix = OutputDoor::kTemporarySuffix;

private:
    // Closes the recording and gives back the probe's bytes.
    void Release();

    ProbeResult m_probe;
    std::string m_output;
    OutputDoor m_door;
    std::optional<OutputFile> m_file;  // opened on the temporary file by Open, written by Run
    // The recording, opened once: the probe's bytes are the conversion's first.
    InputFile m_input;
    PooledBuffer m_front;
    size_t m_frontSize = 0;
    bool m_ready = false;
};
