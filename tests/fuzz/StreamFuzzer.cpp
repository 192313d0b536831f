// libFuzzer target: any bytes as a recording. The splitter is fed in chunk
// sizes taken from the input, every unit is offered to the parameter-set
// parsers and to both access-unit builders, and the whole file goes through
// the probe and the conversion with a tiny RIFF limit, so the OpenDML paths run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "transcoda/AccessUnits.h"
#include "transcoda/AnnexB.h"
#include "transcoda/Conversion.h"

namespace {

void SplitAndClassify(const uint8_t* data, size_t size) {
    AnnexBSplitter splitter;
    AccessUnitBuilder h264(Codec::H264), h265(Codec::H265);
    const size_t chunk = size == 0 ? 1 : 1 + data[0] % 61;
    for (size_t at = 0;; at += chunk) {
        const size_t n = at >= size ? 0 : (size - at < chunk ? size - at : chunk);
        if (n == 0) splitter.Finish();
        splitter.Feed(data + (at < size ? at : size), n);
        const uint8_t* unit = nullptr;
        size_t unitSize = 0;
        while (splitter.Next(unit, unitSize)) {
            StreamFormat format;
            ParseH264SequenceParameterSet(unit, unitSize, format);
            ParseH265SequenceParameterSet(unit, unitSize, format);
            ParseH265VideoParameterSetTiming(unit, unitSize, format);
            h264.Add(unit, unitSize);
            h265.Add(unit, unitSize);
        }
        if (n == 0) break;
    }
    h264.Finish();
    h265.Finish();
    if (splitter.Consumed() != size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SplitAndClassify(data, size);

    static const std::string input = "/tmp/reelport-fuzz-in-" + std::to_string(getpid());
    static const std::string output = "/tmp/reelport-fuzz-out-" + std::to_string(getpid());
    if (FILE* file = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    int32_t error = 0;
    const StreamFormat format = ProbeRecording(input, error);
    if (error == kOk) ConvertRecording(input, output, format, 4096, nullptr, nullptr);
    return 0;
}
