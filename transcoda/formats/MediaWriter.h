// What every container writer takes from the pipeline: pictures one after
// another in decoding order at the stream's constant rate (an empty one for
// a picture the recorder left out) and chunks of sound between them, in the
// order the pipeline interleaves them. The writers of AVI, MP4 and Matroska
// implement it; each decides only how its container stores what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/formats/PresentationOrder.h"
#include "transcoda/formats/Spans.h"

// The containers a conversion can write.
enum class OutputContainer { Avi, Mp4, Matroska };

// What a writer needs to know of a picture besides its bytes (Annex-B: start
// codes and units, parameter sets in band).
struct PictureInfo {
    bool keyframe = false;
    // Where it is shown: its codec's order count, and else the frame slots
    // by which its container's timestamps show it after its decoding slot
    // (a reordered stream's B pictures are decoded before the pictures they
    // stand between are shown); 0 when the recording does not say.
    DisplayOrder order;
    int32_t shownAfter = 0;
};

class MediaWriter {
public:
    virtual ~MediaWriter() = default;

    virtual bool Begin() = 0;
    // The decoder configuration record of the pictures (avcC / hvcC), from
    // the first picture's parameter sets; given before that picture. (AVI
    // keeps the parameter sets in band only.)
    void SetDecoderConfiguration(const std::vector<uint8_t>& record) { m_configuration = record; }
    // One picture given as the spans it is made of (written in order). No
    // spans: a picture left out, shown as the last picture repeated.
    virtual bool WriteFrame(const std::vector<Span>& spans, const PictureInfo& picture) = 0;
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
    void AllowUpTo(uint64_t bytes) { m_allowance = bytes; }
    // Pictures left out (empty) that still fit in what is allowed.
    virtual uint64_t EmptyChunksAllowed() const = 0;
    // Pictures written so far, left-out ones included.
    virtual uint64_t FrameCount() const = 0;
    // The date and time the recording began (seconds since 1970, 0 when
    // unknown), for the container's own field of it; before Begin.
    void SetRecordedAt(uint64_t seconds) { m_recordedAt = seconds; }

protected:
    std::vector<uint8_t> m_configuration;
    uint64_t m_allowance = UINT64_MAX;
    uint64_t m_recordedAt = 0;
};
