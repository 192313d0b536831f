#include "transcoda/pipeline/FileConversion.h"

#include "transcoda/io/Files.h"
#include "transcoda/io/TemporaryFiles.h"

FileConversion::Opened FileConversion::Open(const std::string& source, const std::string& output,
                                            const FramingChoice& framing, int64_t camera) {
    Discard();
    m_probe = ProbeRecording(source, framing);
    m_probe.format.container.camera = camera;
    if (m_probe.status == ProbeStatus::Unreadable) return Opened::SourceUnreadable;
    if (m_probe.status == ProbeStatus::NotRecognised) return Opened::SourceNotRecognised;
    m_source = source;
    m_output = output;
    m_file.emplace();
    if (!m_door.Open(output, *m_file)) {
        m_file.reset();
        return Opened::OutputNotWritable;
    }
    m_ready = true;
    return Opened::Ready;
}

ConversionOutcome FileConversion::Run(const ConversionOptions& options, const ReadWatcher& watch) {
    ConversionOutcome outcome{Failure::WriteFailed, 0, 0};
    if (!m_ready) return outcome;
    try {
        InputFile input;
        if (!input.Open(m_source)) {
            outcome.failure = Failure::ReadFailed;
        } else {
            uint64_t read = 0;
            outcome = ConvertBlocks(
                [&](uint8_t* buffer, size_t size) {
                    if (watch) watch(read);
                    const int64_t got = input.Read(buffer, size);
                    read += got > 0 ? static_cast<uint64_t>(got) : 0;
                    return got;
                },
                input.Size(), *m_file, m_probe.format, options);
        }
        m_file.reset();  // closed before it is put in place
    } catch (...) {
        Discard();
        throw;
    }
    if (outcome.Complete() && options.stop != nullptr && options.stop->load()) outcome.failure = Failure::Stopped;
    // An older output of the same name is replaced only by the complete file.
    if (outcome.Complete() && temporary_files::ProcessEnding()) outcome.failure = Failure::Stopped;
    if (outcome.Complete() && !m_door.PutInPlace(m_output)) outcome.failure = Failure::WriteFailed;
    if (!outcome.Complete()) Discard();
    m_ready = false;
    return outcome;
}

void FileConversion::Discard() {
    m_file.reset();
    m_door.Discard();
    m_ready = false;
}
