#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "transcoda/audio/SoundInterleaver.h"
#include "transcoda/avi/AviWriter.h"
#include "transcoda/matroska/MatroskaWriter.h"
#include "transcoda/mp4/Mp4Writer.h"
#include "transcoda/pipeline/Pipeline.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/DecoderConfiguration.h"
#include "transcoda/video/VideoTiming.h"

namespace {
constexpr size_t kReadSize = 4u << 20;
// The AVI stays within twice the recording read so far plus this (headers,
// indexes, silence at the start): whatever the timestamps say.
constexpr uint64_t kOutputSlack = 8u << 20;
// Pictures held while the clock settles a jump: a few pictures' worth.
constexpr size_t kMostHeldBytes = 32u << 20;

std::unique_ptr<MediaWriter> OpenWriter(const ConversionOptions& options, OutputFile& file, const StreamFormat& video,
                                        const AudioFormat& audio) {
    switch (options.container) {
        case OutputContainer::Mp4: return std::make_unique<Mp4Writer>(file, video, audio);
        case OutputContainer::Matroska: return std::make_unique<MatroskaWriter>(file, video, audio);
        case OutputContainer::Avi: break;
    }
    return std::make_unique<AviWriter>(file, video, options.riffLimit != 0 ? options.riffLimit : AviWriter::kDefaultRiffLimit,
                                       audio);
}

// Frame slots by which a picture is shown after it is decoded, from its
// container's two timestamps (a stream without reordering has none, or equal ones).
int32_t ShownAfter(const PesTimestamps& time, uint32_t rate, uint32_t scale) {
    if (!time.hasPts || !time.hasDts) return 0;
    const double slots = static_cast<double>(TimestampDelta(time.pts, time.dts)) * rate / (90000.0 * scale);
    return slots < 0.5 || slots > 32 ? 0 : static_cast<int32_t>(slots + 0.5);
}

// How a conversion ended, as it ran: the reasons are told apart afterwards.
struct Ending {
    bool complete = false;
    bool readFailed = false;
    bool stopped = false;
    uint64_t pictures = 0;
};

Ending ConvertInto(const BlockReader& read, uint64_t size, OutputFile& file, const RecordingFormat& format,
                   const ConversionOptions& options) {
    Ending ending;
    uint64_t& pictures = ending.pictures;
    const uint64_t total = size == 0 ? 1 : size;
    // Sound the container cannot carry is left out (the report says why).
    const AudioFormat audio = SoundLeftOutBy(options.container, format).empty() ? format.audio : AudioFormat();
    const std::unique_ptr<MediaWriter> output = OpenWriter(options, file, format.video, audio);
    MediaWriter& writer = *output;
    writer.SetRecordedAt(format.recordedAt);
    if (!writer.Begin()) return ending;
    const uint32_t rate = format.video.PlayedRate();
    const uint32_t scale = format.video.PlayedScale();
    const double frameSeconds = static_cast<double>(scale) / rate;
    // The source outlives the last picture, whose units may still be in its buffer.
    const std::unique_ptr<RecordingSource> source = OpenSource(format.container);
    AccessUnitBuilder units(format.video.codec);
    VideoClock clock(rate, scale);
    SoundInterleaver sound(audio);
    bool configured = false;
    auto writeFrame = [&](const std::vector<Span>& spans, const PictureInfo& picture) {
        if (!configured && !spans.empty()) {
            writer.SetDecoderConfiguration(DecoderConfigurationRecord(format.video.codec, spans));
            configured = true;
        }
        return writer.WriteFrame(spans, picture);
    };

    // Empty chunks for pictures the recorder left out, as many as the output's bound allows.
    auto writeGaps = [&](uint64_t gaps) {
        if (gaps == 0) return true;
        for (uint64_t gap = std::min(gaps, writer.EmptyChunksAllowed()); gap > 0; --gap) {
            if (!writer.WriteFrame({}, PictureInfo())) return false;
        }
        return true;
    };
    // Pictures the clock holds (a time far from the rest, or after a jump)
    // wait until it knows whether a gap goes before them. Bounded: past the
    // limit they are written, and a gap found later goes where it is found.
    std::deque<std::pair<std::vector<uint8_t>, PictureInfo>> held;
    size_t heldBytes = 0;
    auto writeHeld = [&](uint64_t gapsBefore) {
        if (!writeGaps(gapsBefore)) return false;
        for (const auto& picture : held) {
            if (!writeFrame({Span{picture.first.data(), picture.first.size()}}, picture.second)) return false;
        }
        held.clear();
        heldBytes = 0;
        return true;
    };
    auto writePicture = [&]() {
        const PesTimestamps& time = units.CompletedTime();
        uint64_t beforeHeld = 0;
        const uint64_t gaps = clock.Place(time.hasPts, time.pts, beforeHeld);
        const bool holding = clock.Holding();
        const bool release = beforeHeld > 0 || (!held.empty() && (!holding || heldBytes > kMostHeldBytes));
        if (release && !writeHeld(beforeHeld)) return false;
        if (!writeGaps(gaps)) return false;
        const PictureInfo picture{units.CompletedIsKeyframe(), units.CompletedOrder(), ShownAfter(time, rate, scale)};
        if (holding) {
            held.push_back({Flatten(units.Completed()), picture});
            heldBytes += held.back().first.size();
        } else if (!writeFrame(units.Completed(), picture)) {
            return false;
        }
        pictures = writer.FrameCount() + (holding ? held.size() : 0);
        if (!sound.Aligned()) sound.Align(source->Sound(), time.hasPts, time.pts, source->SilenceByte());
        return true;
    };
    auto writeSound = [&]() {
        if (!sound.Aligned()) {
            sound.Bound(source->Sound());
            return true;
        }
        const double videoSeconds = static_cast<double>(writer.FrameCount()) * frameSeconds;
        return sound.WriteUntil(source->Sound(), videoSeconds + SoundInterleaver::kLeadSeconds, writer);
    };
    auto drain = [&]() {
        const uint8_t* unit;
        size_t size;
        PesTimestamps time;
        while (source->NextUnit(unit, size, time)) {
            if (units.Add(unit, size, time) && (!writePicture() || !writeSound())) return false;
        }
        return writeSound();
    };

    uint64_t done = 0;
    for (;;) {
        units.Pin();  // the source's buffer is about to change
        const int64_t got = read(source->Reserve(kReadSize), kReadSize);
        if (got < 0) {
            ending.readFailed = true;
            return ending;
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
        writer.AllowUpTo(2 * done + kOutputSlack);
        source->Commit(static_cast<size_t>(got));
        if (!drain()) return ending;
        if (options.percent != nullptr) {
            // Held below 100 until the file is complete and in place.
            const uint64_t share = done * 100 / total;
            *options.percent = static_cast<int32_t>(share > 99 ? 99 : share);
        }
        if (options.stop != nullptr && options.stop->load()) {
            ending.stopped = true;
            return ending;
        }
    }
    source->Finish();
    if (!drain()) return ending;
    if (units.Finish() && (!writePicture() || !writeSound())) return ending;
    uint64_t beforeHeld = 0;
    const uint64_t owed = clock.Finish(beforeHeld);
    if (!writeHeld(beforeHeld) || !writeGaps(owed)) return ending;
    if (!sound.Aligned()) sound.Align(source->Sound(), false, 0, source->SilenceByte());
    if (!sound.WriteAll(source->Sound(), writer)) return ending;
    writer.SetPictureSize(units.MaxWidth(), units.MaxHeight());
    pictures = writer.FrameCount();
    ending.complete = writer.FrameCount() > 0 && writer.Finish() && file.Close();
    return ending;
}

}  // namespace

ConversionOutcome ConvertBlocks(const BlockReader& read, uint64_t size, OutputFile& file, const RecordingFormat& format,
                                const ConversionOptions& options) {
    const Ending ending = ConvertInto(read, size, file, format, options);
    ConversionOutcome result;
    result.pictures = ending.pictures;
    result.bytes = file.Position();
    if (ending.complete) {
        result.failure = Failure::None;
    } else if (ending.stopped) {
        result.failure = Failure::Stopped;
    } else if (ending.readFailed) {
        result.failure = Failure::ReadFailed;
    } else if (file.Failed()) {
        result.failure = file.DiskFull() ? Failure::DiskFull : Failure::WriteFailed;
    } else {
        result.failure = ending.pictures == 0 ? Failure::NoPictures : Failure::WriteFailed;
    }
    return result;
}

ConversionOutcome ConvertRecording(const std::string& source, const std::string& output, const RecordingFormat& format,
                                   const ConversionOptions& options) {
    InputFile input;
    OutputFile file;
    const bool opened = input.Open(source);
    if (!opened || !file.Create(output)) return ConversionOutcome{opened ? Failure::WriteFailed : Failure::ReadFailed, 0, 0};
    return ConvertBlocks([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, input.Size(), file,
                         format, options);
}
