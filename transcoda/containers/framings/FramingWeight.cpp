/*
 * Runs a FramingReader over the bytes and adds up the frames that a picture confirms. Sound and
 * other data wait until the next picture whose unit passes `isUnit`, so whatever follows the last
 * one adds nothing.
 */
#include "transcoda/containers/framings/FramingWeight.h"

#include "transcoda/containers/framings/FramingReader.h"
#include "transcoda/io/StartCodes.h"

size_t WeighFraming(const FramingRow& row, const uint8_t* data, size_t size, const VideoUnitCheck& isUnit) {
    if (!row.found) return 0;
    // Sound and data count where pictures follow them: an index or a tail
    // read as frames after the last picture explains nothing.
    size_t explained = 0, pending = 0, otherBefore = 0;
    // The callback needs the reader it is handed to, so the pointer is set after construction and
    // before Feed.
    FramingReader* reading = nullptr;
    FramingReader reader(row, [&](const RecorderFrame& frame) {
        if (frame.kind == FrameKind::Sound) {
            pending += frame.frameBytes;
            return;
        }
        // Five bytes hold the longest start code and one byte of the unit.
        if (frame.kind != FrameKind::Video || frame.size < 5) return;
        const uint8_t* p = frame.payload;
        const size_t code = IsStartCodeAt(p) ? 3 : p[0] == 0 && IsStartCodeAt(p + 1) ? 4 : 0;
        if (code == 0 || !isUnit(p + code, frame.size - code)) return;
        const size_t other = reading->OtherBytes();
        explained += frame.frameBytes + pending + (other - otherBefore);
        pending = 0;
        otherBefore = other;
    });
    reading = &reader;
    reader.Feed(data, size);
    reader.Finish();
    return explained;
}
