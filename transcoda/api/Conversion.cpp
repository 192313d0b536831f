#include "transcoda/api/Conversion.h"

#include <new>
#include <vector>

#include "transcoda/io/Files.h"
#include "transcoda/io/TemporaryFiles.h"

namespace {

// Reads the next block of the recording. The fault-injection build (tests
// only) makes the worker ask for more memory than a 32-bit process has once
// the first block of a recording whose name says so is read.
int64_t ReadBlock(InputFile& input, const std::string& source, uint64_t read, uint8_t* buffer, size_t size) {
#ifdef TRANSCODA_FAULT_INJECTION
    if (source.find("exhausts-memory") != std::string::npos && read > 0) {
        // More than a 32-bit process can have: its allocator throws. A 64-bit
        // process could have it, so there the failure is thrown as if.
        if (sizeof(void*) == 4) {
            std::vector<uint8_t> tooMuch(0x7FFFFFFFu);
            tooMuch[0] = 1;
        }
        throw std::bad_alloc();
    }
#else
    (void)source;
    (void)read;
#endif
    return input.Read(buffer, size);
}

}  // namespace

int32_t Conversion::Start(const std::string& source, const std::string& output) {
    if (m_worker.joinable()) {
        if (!m_done.load()) return kBusy;
        m_worker.join();
    }
    try {
        return StartWorker(source, output);
    } catch (...) {
        // No memory or no thread for it: the conversion is not started.
        if (m_temporarySlot >= 0) {
            RemoveFile(m_temporary);
            temporary_files::Forget(m_temporarySlot);
            m_temporarySlot = -1;
        }
        return kOutOfResources;
    }
}

int32_t Conversion::StartWorker(const std::string& source, const std::string& output) {
    int32_t error = kOk;
    m_format = ProbeRecording(source, error);
    if (error != kOk) return error;
    // The output is written beside its final place and renamed only when
    // complete; a stale file of that name (from a crash) is simply replaced.
    m_temporary = output + ".converting";
    m_temporarySlot = temporary_files::Remember(m_temporary);
    OutputFile probe;
    if (!probe.Create(m_temporary)) {
        temporary_files::Forget(m_temporarySlot);
        m_temporarySlot = -1;
        return kOutputNotWritable;
    }
    probe.Close();
    m_source = source;
    m_output = output;
    m_percent = 0;
    m_stop = false;
    m_done = false;
    m_worker = std::thread(&Conversion::Run, this);
    return kOk;
}

void Conversion::Stop() {
    if (!m_worker.joinable()) return;
    m_stop = true;
    m_worker.join();
}

void Conversion::Run() {
    // The worker writes into the temporary file that Start made: when the
    // process began to end meanwhile and removed it, it is not made again.
    bool converted = false;
    try {
        uint64_t read = 0;
        InputFile input;
        OutputFile file;
        converted = input.Open(m_source) && file.Reopen(m_temporary) &&
                    ConvertBlocks(
                        [&](uint8_t* buffer, size_t size) {
                            const int64_t got = ReadBlock(input, m_source, read, buffer, size);
                            read += got > 0 ? static_cast<uint64_t>(got) : 0;
                            return got;
                        },
                        input.Size(), file, m_format, kDefaultRiffLimit, &m_percent, &m_stop);
    } catch (...) {
        // Out of memory, say: this conversion fails, the process goes on.
        converted = false;
    }
    // An older output of the same name is replaced only by the complete file.
    converted = converted && !m_stop && !temporary_files::ProcessEnding() && MoveFileIntoPlace(m_temporary, m_output);
    if (!converted) RemoveFile(m_temporary);
    temporary_files::Forget(m_temporarySlot);
    m_temporarySlot = -1;
    m_percent = converted ? 100 : kFailedPercent;
    m_done = true;
}
