// One conversion of a recording into an AVI file, run on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "transcoda/Recording.h"

// Results of the entry points: 0 for success, negative for distinct failures.
enum : int32_t {
    kOk = 0,
    kUnknownHandle = -1,
    kBusy = -2,
    kSourceUnreadable = -3,
    kSourceNotRecognised = -4,
    kOutputNotWritable = -5,
    kNotSupported = -6,
    kFailedPercent = -1,
};

// Tells what a recording holds from its first bytes: its container, and the
// parameter sets, timing and sound within them.
RecordingFormat ProbeRecording(const std::string& path, int32_t& error);

// Converts a recording into an AVI file at `output`, front to back; the
// worker's job, also used directly by tests and the benchmark. `percent`
// follows the input consumed; `stop` is checked between reads.
bool ConvertRecording(const std::string& source, const std::string& output, const RecordingFormat& format,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop);

class Conversion {
public:
    Conversion() = default;
    ~Conversion() { Stop(); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Checks the source and the output folder, then starts the worker.
    int32_t Start(const std::string& source, const std::string& output);
    // 0..99 while running, 100 once the output is complete and in place,
    // -1 after a failure.
    int32_t Percent() const { return m_percent.load(); }
    // Joins a worker that has finished, so its thread does not linger.
    void Reap() {
        if (m_done.load() && m_worker.joinable()) m_worker.join();
    }
    // Stops a running conversion and removes its temporary file.
    void Stop();

private:
    void Run();

    std::string m_source;
    std::string m_output;
    std::string m_temporary;
    int m_temporarySlot = -1;  // in the registry of files removed at process exit
    RecordingFormat m_format;
    std::atomic<int32_t> m_percent{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_worker;
};
