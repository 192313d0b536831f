#include "transcoda/pipeline/FileConversion.h"

#include "transcoda/io/Files.h"
#include "transcoda/io/TemporaryFiles.h"

FileConversion::Opened FileConversion::Open(const std::string& source, const std::string& output) {
    Discard();
    m_probe = ProbeRecording(source);
    if (m_probe.status == ProbeStatus::Unreadable) return Opened::SourceUnreadable;
    if (m_probe.status == ProbeStatus::NotRecognised) return Opened::SourceNotRecognised;
    m_source = source;
    m_output = output;
    m_temporary = output + kTemporarySuffix;
    m_temporarySlot = temporary_files::Remember(m_temporary);
    OutputFile probe;
    if (!probe.Create(m_temporary)) {
        temporary_files::Forget(m_temporarySlot);
        m_temporarySlot = -1;
        return Opened::OutputNotWritable;
    }
    probe.Close();
    m_ready = true;
    return Opened::Ready;
}

ConversionOutcome FileConversion::Run(const ConversionOptions& options, const ReadWatcher& watch) {
    ConversionOutcome outcome{Failure::WriteFailed, 0, 0};
    if (!m_ready) return outcome;
    try {
        // The file Open made is written again, never made anew: when the
        // process began to end meanwhile and removed it, it stays removed.
        InputFile input;
        OutputFile file;
        if (!input.Open(m_source)) {
            outcome.failure = Failure::ReadFailed;
        } else if (file.Reopen(m_temporary)) {
            uint64_t read = 0;
            outcome = ConvertBlocks(
                [&](uint8_t* buffer, size_t size) {
                    if (watch) watch(read);
                    const int64_t got = input.Read(buffer, size);
                    read += got > 0 ? static_cast<uint64_t>(got) : 0;
                    return got;
                },
                input.Size(), file, m_probe.format, options);
        }
    } catch (...) {
        Discard();
        throw;
    }
    if (outcome.Complete() && options.stop != nullptr && options.stop->load()) outcome.failure = Failure::Stopped;
    if (outcome.Complete() && temporary_files::ProcessEnding()) outcome.failure = Failure::Stopped;
    // An older output of the same name is replaced only by the complete file.
    if (outcome.Complete() && !MoveFileIntoPlace(m_temporary, m_output)) outcome.failure = Failure::WriteFailed;
    if (outcome.Complete()) {
        temporary_files::Forget(m_temporarySlot);
        m_temporarySlot = -1;
        m_ready = false;
    } else {
        Discard();
    }
    return outcome;
}

void FileConversion::Discard() {
    if (m_temporarySlot >= 0 || m_ready) RemoveFile(m_temporary);
    if (m_temporarySlot >= 0) temporary_files::Forget(m_temporarySlot);
    m_temporarySlot = -1;
    m_ready = false;
}
