#include <memory>

#include "transcoda/pipeline/ConversionRun.h"
#include "transcoda/pipeline/Pipeline.h"

ConversionOutcome ConvertBlocks(const BlockReader& read, uint64_t size, OutputFile& file, const RecordingFormat& format,
                                const ConversionOptions& options) {
    const Ending ending = ConversionRun(file, format, options).Run(read, size);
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
