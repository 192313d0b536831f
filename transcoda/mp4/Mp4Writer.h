// Writes the pictures and the sound as fragmented ISO base media (MP4): the
// movie header at the front (so a player, a browser among them, starts as
// soon as it has it and the first fragment), then fragments of about a
// second each (a moof telling each picture's size, keyframe flag, decoding
// duration and presentation offset, and each sound frame's, then the mdat
// with their bytes). Pictures as avc1 / hvc1 with avcC / hvcC, parameter
// sets kept in band too; sound as mp4a (AAC, MPEG audio) or ac-3. Offsets
// count from each fragment, so a file past 4 GB needs no wider field, and
// memory holds one fragment at most (kMaxFragmentBytes). The durations are
// filled in at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/MediaWriter.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/Files.h"

class Boxes;

class Mp4Writer : public MediaWriter {
public:
    static constexpr size_t kMaxFragmentBytes = 8u << 20;

    Mp4Writer(OutputFile& file, const StreamFormat& video, const AudioFormat& audio)
        : m_file(file), m_video(video), m_audio(audio) {}

    bool Begin() override;
    // A picture left out lengthens the one before it.
    bool WriteFrame(const std::vector<Span>& spans, const PictureInfo& picture) override;
    bool WriteAudio(const uint8_t* data, size_t size) override;
    void SetPictureSize(uint32_t width, uint32_t height) override;
    bool Finish() override;
    uint64_t EmptyChunksAllowed() const override { return UINT64_MAX; }
    uint64_t FrameCount() const override { return m_slots; }

private:
    struct Sample {
        uint32_t duration;
        uint32_t size;
        uint32_t flags;
        int32_t offset;  // presentation after decoding, in the track's units (never negative)
    };
    struct Run {
        std::vector<Sample> samples;
        std::vector<uint8_t> bytes;
        uint64_t start = 0;  // decoding time of the first sample
    };
    bool WriteMovie();
    void VideoTrack(Boxes& moov);
    void SoundTrack(Boxes& moov);
    // The recording's date in the headers' count (seconds since 1904), 0 when unknown.
    uint64_t CreationTime() const;
    bool FlushFragment();

    OutputFile& m_file;
    StreamFormat m_video;
    AudioFormat m_audio;
    bool m_movieWritten = false;
    // Where the fields filled in at the end are.
    uint64_t m_movieDuration = 0, m_fragmentDuration = 0, m_videoDuration = 0, m_soundDuration = 0, m_trackSize = 0;
    uint64_t m_slots = 0;
    uint64_t m_editStart = 0;  // the edit list's media time
    bool m_editSet = false;
    PresentationOrder m_presentation;
    std::vector<DisplayOrder> m_videoOrders;  // of the pictures in m_videoRun
    std::vector<int32_t> m_videoFallback;
    uint64_t m_videoTime = 0;  // decoding time of the next picture, in the video track's units
    uint64_t m_soundTime = 0;  // samples
    uint32_t m_fragments = 0;
    Run m_videoRun, m_soundRun;
};
