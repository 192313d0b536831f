#include "transcoda/Conversion.h"

#include <vector>

#include "transcoda/AccessUnits.h"
#include "transcoda/AnnexB.h"
#include "transcoda/AviWriter.h"
#include "transcoda/ContainerConversion.h"
#include "transcoda/Files.h"
#include "transcoda/TemporaryFiles.h"

namespace {

constexpr size_t kReadSize = 4u << 20;
constexpr uint64_t kProbeLimit = 8u << 20;  // parameter sets must appear this early

enum class SplitEnd { Finished, Stopped, ReadError };

// Reads a file front to back, a chunk at a time, and hands each NAL unit to
// `onUnit`, which returns false to stop. After each chunk `afterChunk` gets the
// bytes read and the bytes consumed so far, and returns false to stop.
template <typename OnUnit, typename AfterChunk>
SplitEnd SplitFile(InputFile& input, AnnexBSplitter& splitter, OnUnit onUnit, AfterChunk afterChunk) {
    uint64_t read = 0;
    for (;;) {
        // Straight into the splitter's buffer: the bytes are not copied on the way.
        const int64_t got = input.Read(splitter.Reserve(kReadSize), kReadSize);
        if (got < 0) return SplitEnd::ReadError;
        if (got == 0) splitter.Finish();
        splitter.Commit(static_cast<size_t>(got));
        read += static_cast<uint64_t>(got);
        const uint8_t* unit = nullptr;
        size_t size = 0;
        while (splitter.Next(unit, size)) {
            if (!onUnit(unit, size)) return SplitEnd::Stopped;
        }
        if (got == 0) return SplitEnd::Finished;
        if (!afterChunk(read, splitter.Consumed())) return SplitEnd::Stopped;
    }
}

// The bare-stream probe: the first sequence parameter set within the first
// bytes (an H.265 video parameter set's timing is kept for the SPS after it).
bool ProbeAnnexB(const std::vector<uint8_t>& front, bool whole, StreamFormat& format) {
    AnnexBSplitter splitter;
    splitter.Feed(front.data(), front.size());
    if (whole) splitter.Finish();
    const uint8_t* unit = nullptr;
    size_t size = 0;
    while (splitter.Next(unit, size)) {
        if (LearnStreamFormat(unit, size, format)) return true;
    }
    return false;
}

// The first bytes of a file, up to the probe's limit; false when unreadable.
bool ReadFront(InputFile& input, std::vector<uint8_t>& front, bool& whole) {
    front.resize(kProbeLimit);
    size_t have = 0;
    for (;;) {
        const int64_t got = input.Read(front.data() + have, front.size() - have);
        if (got < 0) return false;
        have += static_cast<size_t>(got);
        whole = got == 0;
        if (got == 0 || have == front.size()) break;
    }
    front.resize(have);
    return true;
}

}  // namespace

RecordingFormat ProbeRecording(const std::string& path, int32_t& error) {
    RecordingFormat format;
    std::vector<uint8_t> front;
    bool whole = false;
    {
        InputFile input;
        if (!input.Open(path) || !ReadFront(input, front, whole)) {
            error = kSourceUnreadable;
            return format;
        }
    }
    // Recognised by its content, never by its name.
    format.container = GuessContainer(front.data(), front.size());
    const bool found = format.container.container == Container::AnnexB
                           ? ProbeAnnexB(front, whole, format.video)
                           : ProbeContainer(front.data(), front.size(), whole, format);
    if (!found) {
        error = kSourceNotRecognised;
        return RecordingFormat();
    }
    error = kOk;
    return format;
}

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
    // An older output of the same name is replaced only by the complete file.
    const bool converted = ConvertRecording(m_source, m_temporary, m_format, AviWriter::kDefaultRiffLimit, &m_percent, &m_stop) &&
                           !m_stop && !temporary_files::ProcessEnding() && MoveFileIntoPlace(m_temporary, m_output);
    if (!converted) RemoveFile(m_temporary);
    temporary_files::Forget(m_temporarySlot);
    m_percent = converted ? 100 : kFailedPercent;
    m_done = true;
}

bool ConvertRecording(const std::string& source, const std::string& output, const RecordingFormat& recording,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop) {
    InputFile input;
    if (!input.Open(source)) return false;
    OutputFile file;
    if (!file.Create(output)) return false;
    if (recording.container.container != Container::AnnexB)
        return ConvertContainer([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, input.Size(),
                                file, recording, riffLimit, percent, stop);
    const StreamFormat& format = recording.video;
    const uint64_t total = input.Size() == 0 ? 1 : input.Size();
    AviWriter writer(file, format, riffLimit);
    AccessUnitBuilder units(format.codec);
    if (!writer.Begin()) return false;
    auto writeCompleted = [&]() { return writer.WriteFrame(units.Completed(), units.CompletedIsKeyframe()); };

    // The splitter outlives the last picture, whose units may still be in its buffer.
    AnnexBSplitter splitter;
    const SplitEnd end = SplitFile(
        input, splitter, [&](const uint8_t* unit, size_t size) { return !units.Add(unit, size) || writeCompleted(); },
        [&](uint64_t, uint64_t consumed) {
            units.Pin();  // the read buffer is about to be reused
            if (percent != nullptr) {
                // Held below 100 until the file is complete and in place.
                const uint64_t done = consumed * 100 / total;
                *percent = static_cast<int32_t>(done > 99 ? 99 : done);
            }
            return stop == nullptr || !stop->load();
        });
    if (end != SplitEnd::Finished) return false;
    if (units.Finish() && !writeCompleted()) return false;
    writer.SetPictureSize(units.MaxWidth(), units.MaxHeight());
    return writer.FrameCount() > 0 && writer.Finish() && file.Close();
}
