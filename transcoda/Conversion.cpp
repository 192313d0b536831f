#include "transcoda/Conversion.h"

#include <vector>

#include "transcoda/AccessUnits.h"
#include "transcoda/AnnexB.h"
#include "transcoda/AviWriter.h"
#include "transcoda/Files.h"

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

}  // namespace

StreamFormat ProbeRecording(const std::string& path, int32_t& error) {
    StreamFormat format;
    InputFile input;
    if (!input.Open(path)) {
        error = kSourceUnreadable;
        return format;
    }
    std::vector<uint8_t> buffer(kReadSize);
    AnnexBSplitter splitter;
    uint64_t read = 0;
    while (read < kProbeLimit) {
        const int64_t got = input.Read(buffer.data(), buffer.size());
        if (got < 0) {
            error = kSourceUnreadable;
            return StreamFormat();
        }
        if (got == 0) splitter.Finish();
        splitter.Feed(buffer.data(), static_cast<size_t>(got));
        read += static_cast<uint64_t>(got);
        const uint8_t* unit = nullptr;
        size_t size = 0;
        while (splitter.Next(unit, size)) {
            StreamFormat candidate = format;
            if (LearnFormat(unit, size, candidate)) {
                error = kOk;
                return candidate;
            }
            format = candidate;  // an H.265 VPS's timing, kept for the SPS that follows
        }
        if (got == 0) break;
    }
    error = kSourceNotRecognised;
    return StreamFormat();
}

int32_t Conversion::Start(const std::string& source, const std::string& output) {
    if (m_worker.joinable()) {
        if (!m_done.load()) return kBusy;
        m_worker.join();
    }
    int32_t error = kOk;
    m_format = ProbeRecording(source, error);
    if (error != kOk) return error;
    // The output is written beside its final place and renamed only when complete.
    const std::string temporary = output + ".converting";
    OutputFile probe;
    if (!probe.Create(temporary)) return kOutputNotWritable;
    probe.Close();
    m_source = source;
    m_output = output;
    m_temporary = temporary;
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
    const bool converted = ConvertRecording(m_source, m_temporary, m_format, AviWriter::kDefaultRiffLimit, &m_percent, &m_stop) &&
                           !m_stop && MoveFileIntoPlace(m_temporary, m_output);
    if (!converted) RemoveFile(m_temporary);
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
    AnnexBSplitter splitter;
    std::vector<uint8_t> buffer(kReadSize);
    if (!writer.Begin()) return false;
    auto writeCompleted = [&]() {
        return writer.WriteFrame(units.Completed().data(), static_cast<uint32_t>(units.Completed().size()),
                                 units.CompletedIsKeyframe());
    };

    for (;;) {
        if (stop != nullptr && stop->load()) return false;
        const int64_t got = input.Read(buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) splitter.Finish();
        splitter.Feed(buffer.data(), static_cast<size_t>(got));
        const uint8_t* unit = nullptr;
        size_t size = 0;
        while (splitter.Next(unit, size)) {
            if (units.Add(unit, size) && !writeCompleted()) return false;
        }
        if (percent != nullptr) {
            // Held below 100 until the file is complete and in place.
            const uint64_t done = splitter.Consumed() * 100 / total;
            *percent = static_cast<int32_t>(done > 99 ? 99 : done);
        }
        if (got == 0) break;
    }
    if (units.Finish() && !writeCompleted()) return false;
    return writer.FrameCount() > 0 && writer.Finish() && file.Close();
}
