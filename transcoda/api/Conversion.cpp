#include "transcoda/api/Conversion.h"

#include "transcoda/io/Files.h"
#include "transcoda/io/TemporaryFiles.h"

int32_t Conversion::Start(const std::string& source, const std::string& output) {
    if (m_worker.joinable()) {
        if (!m_done.load()) return kBusy;
        m_worker.join();
    }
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
    {
        InputFile input;
        OutputFile file;
        converted = input.Open(m_source) && file.Reopen(m_temporary) &&
                    ConvertBlocks([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, input.Size(),
                                  file, m_format, kDefaultRiffLimit, &m_percent, &m_stop);
    }
    // An older output of the same name is replaced only by the complete file.
    converted = converted && !m_stop && !temporary_files::ProcessEnding() && MoveFileIntoPlace(m_temporary, m_output);
    if (!converted) RemoveFile(m_temporary);
    temporary_files::Forget(m_temporarySlot);
    m_percent = converted ? 100 : kFailedPercent;
    m_done = true;
}
