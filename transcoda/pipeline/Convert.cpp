/*
 * Turns recordings whose format the caller already knows into one output file and reports how that
 * ended. ConvertRecording opens its files and goes on through ConvertBlocks, while ConvertJoined
 * opens several inputs itself and hands one run a reader for each. Both ways build a ConversionRun
 * and pass its Ending through OutcomeOf, which looks at the file's state after the run is over.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "transcoda/pipeline/ConversionRun.h"
#include "transcoda/pipeline/RecordingReader.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

// The order of the tests ranks the reasons: a finished conversion wins, then a stop, then a failed
// read, and the output is blamed last.
ConversionOutcome OutcomeOf(const Ending& ending, OutputFile& file) {
    ConversionOutcome result;
    result.pictures = ending.pictures;
    result.gapSlots = std::min(ending.gapSlots, ending.pictures);
    if (ending.complete) {
        // On completion the writer's own tally replaces the run's count: 100 stored and 5 left out
        // give 105 pictures, 5 of them gap slots.
        result.pictures = ending.stored.pictures + ending.stored.leftOutSlots;
        result.gapSlots = ending.stored.leftOutSlots;
        result.overBound = ending.stored.overBound;
        result.soundSeconds = ending.soundSeconds;
    }
    result.bytes = file.Position();
    if (ending.complete) {
        result.failure = Failure::None;
    } else if (ending.stopped) {
        result.failure = Failure::Stopped;
    } else if (ending.readFailed) {
        result.failure = Failure::ReadFailed;
    } else if (!file.Settle()) {  // a write still under way may be the one that failed
        result.failure = file.DiskFull() ? Failure::DiskFull : Failure::WriteFailed;
    } else {
        result.failure = ending.pictures == 0 ? Failure::NoPictures : Failure::WriteFailed;
    }
    return result;
}

}  // namespace

ConversionOutcome ConvertBlocks(const BlockReader& read, uint64_t size, OutputFile& file, const RecordingFormat& format,
                                const ConversionOptions& options, const ZeroPasser& passZeros, FirstBytes first) {
    return OutcomeOf(ConversionRun(file, format, options).Run(read, size, passZeros, first), file);
}

JoinedOutcome ConvertJoined(const std::vector<JoinedRecording>& recordings, OutputFile& file, const TimeWindow& window,
                            const ConversionOptions& options) {
    JoinedOutcome outcome;
    if (recordings.empty()) {
        outcome.conversion.failure = Failure::NoPictures;
        return outcome;
    }
    // The output's format is the first recording's; its sound the first
    // recording's that has sound. Pictures of another size bring their own
    // parameter sets.
    RecordingFormat output = recordings.front().format;
    ConversionOptions joined = options;
    std::vector<InputFile> inputs(recordings.size());
    std::vector<RecordingReader> readers;
    // Each lambda captures a reference to an element of this vector, so a reallocation during the
    // loop would leave the earlier ones dangling.
    readers.reserve(recordings.size());  // the reads below hold on to them
    std::vector<BlockReader> reads;
    std::vector<ZeroPasser> passZeros;
    uint64_t size = 0;
    for (size_t i = 0; i < recordings.size(); ++i) {
        const RecordingFormat& format = recordings[i].format;
        if (!output.audio.Present() && format.audio.Present()) output.audio = format.audio;
        joined.parameterSetsChange = joined.parameterSetsChange || format.video.width != output.video.width ||
                                     format.video.height != output.video.height;
        InputFile& input = inputs[i];
        const bool opened = input.Open(recordings[i].source);
        // A recording that cannot be opened adds nothing to the total but keeps its place: its
        // reader answers -1, so the vectors stay in step with `recordings`.
        size += opened ? input.Size() : 0;
        RecordingReader& reader = readers.emplace_back(input);
        reads.push_back([&reader, opened](uint8_t* buffer, size_t bytes) { return opened ? reader.Read(buffer, bytes) : -1; });
        passZeros.push_back([&reader, &options] { return reader.PassZeros(options.stop); });
    }
    // The run keeps a reference to its options, so `joined` has to outlive it; being declared
    // earlier, it is destroyed later.
    ConversionRun run(file, output, joined);
    outcome.conversion = OutcomeOf(run.RunJoined(recordings, reads, size, window, outcome, passZeros), file);
    return outcome;
}

ConversionOutcome ConvertRecording(const std::string& source, const std::string& output, const RecordingFormat& format,
                                   const ConversionOptions& options) {
    InputFile input;
    OutputFile file;
    const bool opened = input.Open(source);
    // The short circuit means that no output is created when the source cannot be opened.
    if (!opened || !file.Create(output)) return ConversionOutcome{opened ? Failure::WriteFailed : Failure::ReadFailed, 0, 0};
    return ConvertBlocks([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, input.Size(), file,
                         format, options);
}
