#include "transcoda/api/Conversion.h"

#include <chrono>
#include <future>
#include <new>
#include <thread>
#include <vector>

namespace {

int32_t EntryResult(FileConversion::Opened opened) {
    switch (opened) {
        case FileConversion::Opened::Ready: return kOk;
        case FileConversion::Opened::SourceUnreadable: return kSourceUnreadable;
        case FileConversion::Opened::SourceNotRecognised: return kSourceNotRecognised;
        case FileConversion::Opened::OutputNotWritable: return kOutputNotWritable;
    }
    return kSourceUnreadable;
}

// The fault-injection build (tests only), once the first block of a
// recording whose name says so is read: the worker asks for more memory
// than a 32-bit process has ("exhausts-memory"), or never goes on
// ("stays-running": a conversion still running however fast the machine).
FileConversion::ReadWatcher FaultInjection(const std::string& source) {
#ifdef TRANSCODA_FAULT_INJECTION
    if (source.find("stays-running") != std::string::npos) {
        return [](uint64_t read) {
            while (read > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    }
    if (source.find("exhausts-memory") == std::string::npos) return {};
    return [](uint64_t read) {
        if (read == 0) return;
        // More than a 32-bit process can have: its allocator throws. A 64-bit
        // process could have it, so there the failure is thrown as if.
        if (sizeof(void*) == 4) {
            std::vector<uint8_t> tooMuch(0x7FFFFFFFu);
            tooMuch[0] = 1;
        }
        throw std::bad_alloc();
    };
#else
    (void)source;
    return {};
#endif
}

}  // namespace

int32_t Conversion::Start(const std::string& source, const std::string& output) {
    if (m_worker.joinable()) {
        if (!m_done.load()) return kBusy;
        Join();
    }
    // The worker opens and probes the recording itself and the caller waits
    // for its answer: the recording's first bytes are then read, searched and
    // converted on one processor, in its cache (1,000 recordings of 1.4 MB:
    // 0.3 ms a file less than probing them on the caller's thread).
    std::future<int32_t> answer;
    try {
        m_conversion.reset(new FileConversion());
        m_source = source;
        m_percent = 0;
        m_stop = false;
        m_done = false;
        std::promise<int32_t> opened;  // the worker's own: it may still be setting it as the caller wakes
        answer = opened.get_future();
        m_worker = std::thread(&Conversion::OpenAndRun, this, std::move(opened), source, output);
    } catch (...) {
        // No memory or no thread for it: the conversion is not started.
        m_conversion.reset();
        return kOutOfResources;
    }
    const int32_t result = answer.get();
    if (result != kOk) Join();
    return result;
}

void Conversion::OpenAndRun(std::promise<int32_t> opened, const std::string& source, const std::string& output) {
    int32_t result = kOutOfResources;
    try {
        result = EntryResult(m_conversion->Open(source, output));
    } catch (...) {
        m_conversion->Discard();  // out of memory while probing: not started
    }
    m_done = result != kOk;
    opened.set_value(result);
    if (result == kOk) Run();
}

void Conversion::Stop() {
    if (!m_worker.joinable()) return;
    m_stop = true;
    Join();
}

void Conversion::Join() {
    m_worker.join();
    m_conversion.reset();
    m_source.clear();
    m_source.shrink_to_fit();
}

void Conversion::Run() {
    bool converted = false;
    try {
        ConversionOptions options;
        options.percent = &m_percent;
        options.stop = &m_stop;
        converted = m_conversion->Run(options, FaultInjection(m_source)).Complete();
    } catch (...) {
        // Out of memory, say: this conversion fails, the process goes on.
        converted = false;
    }
    m_percent = converted ? 100 : kFailedPercent;
    m_done = true;
}
