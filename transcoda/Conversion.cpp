#include "transcoda/Conversion.h"

#include <vector>

#include "transcoda/AccessUnits.h"
#include "transcoda/AnnexB.h"
#include "transcoda/AviWriter.h"
#include "transcoda/Files.h"
#include "transcoda/TemporaryFiles.h"

namespace {

constexpr size_t kReadSize = 4u << 20;
constexpr uint64_t kProbeLimit = 8u << 20;  // parameter sets must appear this early

// Offers a unit to the format; true once a sequence parameter set was read.
bool LearnFormat(const uint8_t* unit, size_t size, StreamFormat& format) {
    if (size < 2) return false;
    if ((unit[0] & 0x1F) == 7 && (unit[0] & 0x80) == 0) return ParseH264SequenceParameterSet(unit, size, format);
    const int type = (unit[0] >> 1) & 0x3F;
    if (type == 32) {
        StreamFormat timing;
        if (ParseH265VideoParameterSetTiming(unit, size, timing)) {
            format.rate = timing.rate;
            format.scale = timing.scale;
        }
        return false;
    }
    if (type == 33 && unit[1] == 0x01) return ParseH265SequenceParameterSet(unit, size, format);
    return false;
}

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

}  // namespace

StreamFormat ProbeRecording(const std::string& path, int32_t& error) {
    InputFile input;
    if (!input.Open(path)) {
        error = kSourceUnreadable;
        return StreamFormat();
    }
    StreamFormat format;
    bool found = false;
    AnnexBSplitter splitter;
    const SplitEnd end = SplitFile(
        input, splitter,
        [&](const uint8_t* unit, size_t size) {
            StreamFormat candidate = format;
            found = LearnFormat(unit, size, candidate);
            format = candidate;  // also an H.265 VPS's timing, kept for the SPS that follows
            return !found;
        },
        [](uint64_t read, uint64_t) { return read < kProbeLimit; });
    if (end == SplitEnd::ReadError) {
        error = kSourceUnreadable;
        return StreamFormat();
    }
    error = found ? kOk : kSourceNotRecognised;
    return found ? format : StreamFormat();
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

bool ConvertRecording(const std::string& source, const std::string& output, const StreamFormat& format,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop) {
    InputFile input;
    if (!input.Open(source)) return false;
    const uint64_t total = input.Size() == 0 ? 1 : input.Size();
    OutputFile file;
    if (!file.Create(output)) return false;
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
