// One conversion of a recording into an AVI file, run on a worker thread:
// what a handle of the entry points stands for. The conversion itself goes
// through the pipeline's one door (FileConversion); this keeps the handle's
// own state, its thread and its percentage. What the conversion held is
// given back once its worker is joined: a caller that never deletes its
// handles (one per file of a batch) keeps a few bytes for each.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "transcoda/api/Exports.h"
#include "transcoda/pipeline/FileConversion.h"

class Conversion {
public:
    Conversion() = default;
    ~Conversion() { Stop(); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Starts the worker, which checks the source and the output folder, and
    // answers once it has (kOk: the conversion goes on).
    int32_t Start(const std::string& source, const std::string& output);
    // 0..99 while running, 100 once the output is complete and in place,
    // -1 after a failure.
    int32_t Percent() const { return m_percent.load(); }
    // Joins a worker that has finished, so its thread does not linger.
    void Reap() {
        if (m_done.load() && m_worker.joinable()) Join();
    }
    // Stops a running conversion and removes its temporary file.
    void Stop();

private:
    void OpenAndRun(std::promise<int32_t> opened, const std::string& source, const std::string& output);
    void Run();
    void Join();

    std::unique_ptr<FileConversion> m_conversion;  // from Start until the worker is joined
    std::string m_source;  // for the fault-injection build's hook
    std::atomic<int32_t> m_percent{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_worker;
};
