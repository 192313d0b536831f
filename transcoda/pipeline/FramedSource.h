// A recording in a recorder's own framing as a source: each frame is read by
// its kind (FramingReader). A picture's payload goes to the splitter with
// the recorder's clock as its time; blocks of sound go to a framer, each
// block with its time: of the codec the header names, or, where it names
// none, held until their bytes tell what they are (a chain of ADTS, MPEG
// audio or AC-3 headers; else raw G.711 or 16-bit PCM by which reading is
// smoothest). Other frames are dropped, and so are those of every camera
// but one where the framing numbers its channels (the first frame's,
// unless told which).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transcoda/audio/AudioFrames.h"
#include "transcoda/containers/framings/FramingReader.h"
#include "transcoda/pipeline/ParsedSource.h"

class FramedSource : public ParsedSource {
public:
    // `channel`: the camera to convert, as the header numbers it; -1 for the first frame's.
    explicit FramedSource(const FramingRow& row, int64_t channel = -1);

    void Finish() override;
    bool PassesOverZeros() const override { return m_reader.PassesOverZeros(); }
    bool Timed() const override { return m_timed; }
    std::string SoundWords() const override { return m_soundWords; }
    uint64_t RecordedAt() const override { return m_recordedAt; }
    int64_t FirstPictureMs() const override { return m_firstPictureMs; }
    std::vector<uint64_t> Cameras() const override { return m_cameras; }

private:
    void Parse(const uint8_t* data, size_t size, uint8_t* room) override { m_reader.Feed(data, size, room); }
    void Take(const RecorderFrame& frame);
    void Decide();
    void DecideNamed(const NamedSound& named);
    bool OfTheChannel(const RecorderFrame& frame);
    // Whether a picture's frame goes on to the video: a picture whose units
    // break their syntax (a zeroed or garbled stretch) is dropped, and so
    // are the pictures after it up to the next key picture, which refer to it.
    // The held units go on with the key picture's `time`.
    bool PastDamage(const RecorderFrame& frame, const PesTimestamps& time);
    static constexpr size_t kMostHeldUnits = 16;  // a key picture's delimiter, parameter sets and SEI, each a frame
    Codec m_codec = Codec::Unknown;
    bool m_toKeyPicture = false;
    std::vector<std::vector<uint8_t>> m_heldUnits;

    // Sound held until it tells what it is.
    static constexpr size_t kMostHeldBlocks = 4096;
    struct HeldBlock {
        std::vector<uint8_t> bytes;
        PesTimestamps time;
    };
    std::vector<HeldBlock> m_held;
    size_t m_heldBytes = 0;
    bool m_decided = false;

    FramingReader m_reader;
    int64_t m_channel;
    static constexpr size_t kMostCameras = 64;
    std::vector<uint64_t> m_cameras;  // every channel seen, in order
    bool m_timed;
    std::string m_soundWords;
    uint64_t m_recordedAt = 0;  // the first picture's wall-clock time
    // The same to the millisecond: where the wall clock counts whole seconds,
    // the first picture at which its seconds step tells the fraction.
    void FollowWallClock(const RecorderFrame& frame);
    bool m_wallHasPart;  // the recorder's clock is the wall clock with its part of a second
    int64_t m_firstPictureMs = 0;
    bool m_wallSettled = false;
    uint64_t m_firstTime = 0;  // the first picture's recorder clock (90 kHz)
    uint64_t m_beforeStep = 0;  // the last picture's before the seconds step
};
