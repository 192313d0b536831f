#include "transcoda/pipeline/Pipeline.h"

#include <memory>
#include <vector>

#include "transcoda/io/Files.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/video/AccessUnits.h"

namespace {

constexpr uint64_t kTailBytes = 4u << 20;
constexpr size_t kBlock = 1u << 20;
// A recording's last picture lies within a day of its first.
constexpr int64_t kLongestRecording = 24 * 3600 * static_cast<int64_t>(kTimestampClock);

// Reads `input` from `from` to its end as the conversion reads it: the
// latest time after the first picture's (90 kHz ticks after it, -1 when no
// timestamp is found), and the pictures, for a stream without timestamps.
//
// A muxer stamps only the packets a picture starts, so the picture shown
// last may carry no stamp (a program stream's last P picture, sent before
// the B pictures shown ahead of it). The latest stamp is then a picture or
// two short; the decoding order is not: the last stamped picture's decoding
// time, a spacing on for each picture decoded after it, lies as far after
// the first picture's decoding time as the last picture shown lies after
// the first. The later of the two is the recording's end. A presentation
// time stands for the decoding time only while no picture is shown before
// one decoded ahead of it (its order count steps back: B pictures), else it
// may be a P picture's, shown after the B pictures decoded after it.
int64_t LatestAfterFirst(InputFile& input, uint64_t from, const RecordingFormat& format, uint64_t& pictures) {
    ContainerGuess guess = format.container;
    if (from > 0) {
        // Picked up in the middle: the container finds its packets or frames again.
        guess.offset = 0;
        guess.framing.firstFrame = 0;
    }
    const std::unique_ptr<RecordingSource> source = OpenSource(guess);
    AccessUnitBuilder units(format.video.codec);
    const int64_t spacing = static_cast<int64_t>(kTimestampClock) * format.video.PlayedScale() / format.video.PlayedRate();
    int64_t latest = -1, lastDecoded = -1, lastOrder = 0;
    uint64_t decodedSince = 0;  // pictures decoded after the last stamped one
    bool reordered = false;     // a picture shown before one decoded ahead of it
    pictures = 0;
    if (!input.Seek(from)) return latest;
    auto later = [&](int64_t after) {
        if (after > latest && after <= kLongestRecording) latest = after;
    };
    auto picture = [&] {
        ++pictures;
        const OrderCount& order = units.CompletedOrder();
        if (order.known && !order.restarted) reordered = reordered || order.count < lastOrder;
        if (order.known) lastOrder = order.count;
        const PesTimestamps& time = units.CompletedTime();
        if (!time.hasPts) {
            decodedSince += lastDecoded >= 0 ? 1 : 0;
            return;
        }
        lastDecoded = time.hasDts ? TimestampDelta(time.dts, format.firstDts)
                      : reordered ? -1 : TimestampDelta(time.pts, format.firstPts);
        decodedSince = 0;
    };
    std::vector<uint8_t> block(kBlock);
    auto drain = [&] {
        const uint8_t* unit;
        size_t size;
        PesTimestamps time;
        while (source->NextUnit(unit, size, time)) {
            if (source->Timed() && time.hasPts) later(TimestampDelta(time.pts, format.firstPts));
            if (units.Add(unit, size, time)) picture();
        }
        source->Sound().Clear();
    };
    for (;;) {
        units.Pin();
        const int64_t got = input.Read(block.data(), block.size());
        if (got <= 0) break;
        source->Feed(block.data(), static_cast<size_t>(got));
        drain();
    }
    source->Finish();
    drain();
    if (units.Finish()) picture();
    if (source->Timed() && lastDecoded >= 0 && latest >= 0)
        later(lastDecoded + static_cast<int64_t>(decodedSince) * spacing);
    return latest;
}

}  // namespace

bool LastPictureMs(const std::string& path, const RecordingFormat& format, int64_t& afterFirstMs) {
    InputFile input;
    if (!input.Open(path)) return false;
    const double frameMs = 1000.0 * format.video.PlayedScale() / format.video.PlayedRate();
    uint64_t pictures = 0;
    if (format.hasFirstPts) {
        // The tail first; the whole file when the tail tells nothing.
        const uint64_t size = input.Size();
        int64_t latest = -1;
        if (size > kTailBytes) latest = LatestAfterFirst(input, size - kTailBytes, format, pictures);
        if (latest < 0) latest = LatestAfterFirst(input, 0, format, pictures);
        if (latest < 0) return false;
        afterFirstMs = latest / 90;
        return true;
    }
    LatestAfterFirst(input, 0, format, pictures);
    if (pictures == 0) return false;
    afterFirstMs = static_cast<int64_t>(static_cast<double>(pictures - 1) * frameMs + 0.5);
    return true;
}
