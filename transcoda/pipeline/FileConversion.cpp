/*
 * Takes one recording through probing, conversion and the placing of its output. Open must return
 * Ready before Run does any work; m_ready carries that between them and is cleared when Run ends,
 * so each Run needs its own Open. The probe's leading bytes wait in m_front and serve as the
 * conversion's first bytes. Once Run has begun converting, an exception or an outcome short of
 * complete goes through Discard.
 */
#include "transcoda/pipeline/FileConversion.h"

#include "transcoda/io/Files.h"
#include "transcoda/io/TemporaryFiles.h"
#include "transcoda/pipeline/RecordingReader.h"

FileConversion::Opened FileConversion::Open(const std::string& source, const std::string& output,
                                            const FramingChoice& framing, int64_t camera) {
    // Drops whatever an earlier Open left behind, so the object can be used again.
    Discard();
    m_probe = m_input.Open(source) ? ProbeInput(m_input, framing, m_front, m_frontSize) : ProbeResult();
    m_probe.format.container.camera = camera;
    if (!m_probe.Recognised()) {
        Release();
        return m_probe.status == ProbeStatus::Unreadable ? Opened::SourceUnreadable : Opened::SourceNotRecognised;
    }
    m_output = output;
    m_file.emplace();
    if (!m_door.Open(output, *m_file)) {
        Discard();
        return Opened::OutputNotWritable;
    }
    m_ready = true;
    return Opened::Ready;
}

ConversionOutcome FileConversion::Run(const ConversionOptions& options, const ReadWatcher& watch) {
    ConversionOutcome outcome{Failure::WriteFailed, 0, 0};
    if (!m_ready) return outcome;
    try {
        RecordingReader reader(m_input, m_frontSize);
        outcome = ConvertBlocks(
            [&](uint8_t* buffer, size_t size) {
                if (watch) watch(reader.BytesRead());
                return reader.Read(buffer, size);
            },
            m_input.Size(), *m_file, m_probe.format, options, [&] { return reader.PassZeros(options.stop); },
            FirstBytes{&m_front, m_frontSize});
        m_file.reset();  // closed before it is put in place
        Release();
    } catch (...) {
        Discard();
        throw;
    }
    // A stop set after the last block was read still counts here, because the finished file has
    // not been put in place yet.
    if (outcome.Complete() && options.stop != nullptr && options.stop->load()) outcome.failure = Failure::Stopped;
    // An older output of the same name is replaced only by the complete file.
    if (outcome.Complete() && temporary_files::ProcessEnding()) outcome.failure = Failure::Stopped;
    if (outcome.Complete() && !m_door.PutInPlace(m_output)) outcome.failure = Failure::WriteFailed;
    if (!outcome.Complete()) Discard();
    m_ready = false;
    return outcome;
}

void FileConversion::Release() {
    m_input.Close();
    m_front.Release();
    m_frontSize = 0;
}

void FileConversion::Discard() {
    Release();
    m_file.reset();
    m_door.Discard();
    m_ready = false;
}
