// libFuzzer target: any bytes as the elementary stream of a recording, fed
// from memory through every stage after the file: the splitter (in chunk
// sizes taken from the input), the parameter-set and slice-header readers
// and the picture builders of both codecs, and the AVI writer with a tiny
// RIFF limit, so the OpenDML paths run. Reading files is left to the other
// tests; the writer's bytes go to /dev/null.
#include <cstdint>
#include <cstdio>
#include <string>

#include "transcoda/writers/avi/AviWriter.h"
#include "transcoda/io/Files.h"
#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/AnnexB.h"

namespace {

struct Pipeline {
    explicit Pipeline(Codec codec) : builder(codec), file(4096) {
        format.codec = codec;
        format.width = 64;
        format.height = 48;
    }
    void Offer(const uint8_t* unit, size_t size) {
        if (!started) {
            started = file.Create("/dev/null") && writer.Begin();
        }
        if (builder.Add(unit, size)) Write();
    }
    void Write() {
        if (!started) return;
        Packet picture;
        picture.bytes = builder.Completed();
        picture.keyframe = builder.CompletedIsKeyframe();
        writer.Write(picture);
    }
    void Finish() {
        if (builder.Finish()) Write();
        if (!started) return;
        writer.SetPictureSize(builder.MaxWidth(), builder.MaxHeight());
        writer.Finish();
    }

    AccessUnitBuilder builder;
    StreamFormat format;
    OutputFile file;
    AviWriter writer{file, format, 4096};
    bool started = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnnexBSplitter splitter;
    Pipeline h264(Codec::H264), h265(Codec::H265);
    const size_t chunk = size == 0 ? 1 : 1 + data[0] % 61;
    for (size_t at = 0;; at += chunk) {
        const size_t n = at >= size ? 0 : (size - at < chunk ? size - at : chunk);
        if (n == 0) splitter.Finish();
        splitter.Feed(data + (at < size ? at : size), n);
        const uint8_t* unit = nullptr;
        size_t unitSize = 0;
        while (splitter.Next(unit, unitSize) == AnnexBSplitter::Split::Unit) {
            StreamFormat format;
            ParseH264SequenceParameterSet(unit, unitSize, format);
            ParseH265SequenceParameterSet(unit, unitSize, format);
            ParseH265VideoParameterSetTiming(unit, unitSize, format);
            h264.Offer(unit, unitSize);
            h265.Offer(unit, unitSize);
        }
        if (n == 0) break;
        h264.builder.Pin();  // the splitter may move its bytes on the next Feed
        h265.builder.Pin();
    }
    h264.Finish();
    h265.Finish();
    if (splitter.Consumed() != size) __builtin_trap();
    return 0;
}
