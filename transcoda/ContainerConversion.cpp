#include "transcoda/ContainerConversion.h"

#include <memory>
#include <vector>

#include "transcoda/AccessUnits.h"
#include "transcoda/AviWriter.h"
#include "transcoda/BufferPool.h"
#include "transcoda/ContainerReader.h"
#include "transcoda/SoundInterleaver.h"
#include "transcoda/VideoTiming.h"

namespace {

constexpr size_t kReadSize = 4u << 20;
constexpr size_t kRateSamples = 120;  // stamped pictures the frame rate is estimated from

// The time a picture is decoded at: the DTS when the PES gives one.
uint64_t DecodingTime(const PesTimestamps& time) { return time.hasDts ? time.dts : time.pts; }

}  // namespace

bool ProbeContainer(const uint8_t* data, size_t size, bool whole, RecordingFormat& format) {
    ContainerReader reader(format.container);
    reader.Feed(data + format.container.offset, size - format.container.offset);
    if (whole) reader.Finish();
    // The codec and picture size come from the first sequence parameter set;
    // from there on, the pictures as the conversion will see them give their
    // timestamps (a stamp on a unit before it, a delimiter say, goes with it).
    std::unique_ptr<AccessUnitBuilder> units;
    PesTimestamps early;
    std::vector<std::pair<uint64_t, uint64_t>> stamps;
    uint64_t pictures = 0;
    auto take = [&]() {
        const PesTimestamps& time = units->CompletedTime();
        if (time.hasPts && stamps.size() < kRateSamples) stamps.push_back({pictures, DecodingTime(time)});
        ++pictures;
    };
    const uint8_t* unit;
    size_t unitSize;
    PesTimestamps time;
    while (reader.NextUnit(unit, unitSize, time)) {
        if (!units) {
            if (!early.hasPts) early = time;
            if (!LearnStreamFormat(unit, unitSize, format.video)) continue;
            units.reset(new AccessUnitBuilder(format.video.codec));
            if (!time.hasPts) time = early;
        }
        if (units->Add(unit, unitSize, time)) take();
    }
    if (!units) return false;
    if (whole && units->Finish()) take();
    uint32_t rate = 0, scale = 0;
    format.timesInDecodingOrder = InDecodingOrder(stamps);
    if (EstimateFrameRate(stamps, rate, scale)) {
        format.video.rate = rate;
        format.video.scale = scale;
    }
    format.audio = reader.SoundFormat();
    return true;
}

bool ConvertContainer(const BlockReader& read, uint64_t size, OutputFile& file, const RecordingFormat& format,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop) {
    const uint64_t total = size == 0 ? 1 : size;
    AviWriter writer(file, format.video, riffLimit, format.audio);
    if (!writer.Begin()) return false;
    const uint32_t rate = format.video.rate != 0 ? format.video.rate : 25;
    const uint32_t scale = format.video.rate != 0 ? format.video.scale : 1;
    const double frameSeconds = static_cast<double>(scale) / rate;
    ContainerReader reader(format.container);
    AccessUnitBuilder units(format.video.codec);
    VideoClock clock(rate, scale);
    SoundInterleaver sound(format.audio);

    auto writePicture = [&]() {
        const PesTimestamps& time = units.CompletedTime();
        // Presentation times of reordered pictures jump back and forth: no gap can be told from them.
        const uint64_t gaps = format.timesInDecodingOrder ? clock.GapBefore(time.hasPts, DecodingTime(time)) : 0;
        for (uint64_t gap = gaps; gap > 0; --gap) {
            if (!writer.WriteFrame({}, false)) return false;
        }
        if (!writer.WriteFrame(units.Completed(), units.CompletedIsKeyframe())) return false;
        if (!sound.Aligned()) sound.Align(reader.Sound(), time.hasPts, time.pts, reader.SilenceByte());
        return true;
    };
    auto writeSound = [&]() {
        if (!sound.Aligned()) {
            sound.Bound(reader.Sound());
            return true;
        }
        const double videoSeconds = static_cast<double>(writer.FrameCount()) * frameSeconds;
        return sound.WriteUntil(reader.Sound(), videoSeconds + SoundInterleaver::kLeadSeconds, writer);
    };
    auto drain = [&]() {
        const uint8_t* unit;
        size_t size;
        PesTimestamps time;
        while (reader.NextUnit(unit, size, time)) {
            if (units.Add(unit, size, time) && (!writePicture() || !writeSound())) return false;
        }
        return writeSound();
    };

    PooledBuffer block;
    block.Grow(kReadSize, 0);
    uint64_t done = 0;
    uint64_t skip = format.container.offset;  // a recorder's header before the first packet
    for (;;) {
        const int64_t got = read(block.Data(), kReadSize);
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
        const size_t skipped = static_cast<size_t>(skip < static_cast<uint64_t>(got) ? skip : static_cast<uint64_t>(got));
        skip -= skipped;
        units.Pin();  // the splitter's buffer is about to change
        reader.Feed(block.Data() + skipped, static_cast<size_t>(got) - skipped);
        if (!drain()) return false;
        if (percent != nullptr) {
            // Held below 100 until the file is complete and in place.
            const uint64_t share = done * 100 / total;
            *percent = static_cast<int32_t>(share > 99 ? 99 : share);
        }
        if (stop != nullptr && stop->load()) return false;
    }
    units.Pin();
    reader.Finish();
    if (!drain()) return false;
    if (units.Finish() && (!writePicture() || !writeSound())) return false;
    if (!sound.Aligned()) sound.Align(reader.Sound(), false, 0, reader.SilenceByte());
    if (!sound.WriteAll(reader.Sound(), writer)) return false;
    writer.SetPictureSize(units.MaxWidth(), units.MaxHeight());
    return writer.FrameCount() > 0 && writer.Finish() && file.Close();
}
