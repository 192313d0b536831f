// What every container writer takes from the pipeline: pictures one after
// another at the stream's constant rate (an empty one for a picture the
// recorder left out) and chunks of sound between them, in the order the
// pipeline interleaves them. The AVI writer implements it; a writer of
// another container would too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/formats/Spans.h"

class MediaWriter {
public:
    virtual ~MediaWriter() = default;

    virtual bool Begin() = 0;
    // One picture given as the spans it is made of (written in order). No
    // spans: a picture left out, shown as the last picture repeated.
    virtual bool WriteFrame(const std::vector<Span>& spans, bool keyframe) = 0;
    // A chunk of sound: one coded frame, or a run of whole samples.
    virtual bool WriteAudio(const uint8_t* data, size_t size) = 0;
    // The picture size to declare, when it differs from the format's (a
    // stream whose size changes: the largest, so players allocate enough).
    virtual void SetPictureSize(uint32_t width, uint32_t height) = 0;
    // Completes the file (indexes, headers); the file stays open.
    virtual bool Finish() = 0;

    // The output may grow up to `bytes`, indexes counted; a chunk that would
    // pass it is left out, so that no input can make the file grow without
    // bound. Unlimited until called.
    virtual void AllowUpTo(uint64_t bytes) = 0;
    // Pictures left out (empty) that still fit in what is allowed.
    virtual uint64_t EmptyChunksAllowed() const = 0;
    // Pictures written so far, left-out ones included.
    virtual uint64_t FrameCount() const = 0;
};
