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
// latest timestamp after the first picture's (90 kHz ticks after it, -1
// when none is found), and the pictures, for a stream without timestamps.
int64_t LatestAfterFirst(InputFile& input, uint64_t from, const RecordingFormat& format, uint64_t& pictures) {
    ContainerGuess guess = format.container;
    if (from > 0) {
        // Picked up in the middle: the container finds its packets or frames again.
        guess.offset = 0;
        guess.frames.firstFrame = 0;
    }
    const std::unique_ptr<RecordingSource> source = OpenSource(guess);
    AccessUnitBuilder units(format.video.codec);
    int64_t latest = -1;
    pictures = 0;
    if (!input.Seek(from)) return latest;
    std::vector<uint8_t> block(kBlock);
    auto drain = [&] {
        const uint8_t* unit;
        size_t size;
        PesTimestamps time;
        while (source->NextUnit(unit, size, time)) {
            if (!source->Timed()) {
                pictures += units.Add(unit, size, time) ? 1 : 0;
                continue;
            }
            if (!time.hasPts) continue;
            const int64_t after = TimestampDelta(time.pts, format.firstPts);
            if (after > latest && after <= kLongestRecording) latest = after;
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
    if (!source->Timed() && units.Finish()) ++pictures;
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
