// A recording as the conversion reads it, whatever its container: blocks of
// the file go in, front to back; NAL units of its video come out, each with
// the timestamps of the PES packet it is the first to begin in, and frames of
// its sound. A bare Annex-B stream is a source with one video stream, no
// timestamps and no sound; program and transport streams are demuxed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "transcoda/audio/AudioFrames.h"
#include "transcoda/containers/ContainerProbe.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/Timestamps.h"
#include "transcoda/io/BufferPool.h"

class RecordingSource {
public:
    virtual ~RecordingSource() = default;

    // Room for the next block of the file (at most `size` bytes), for it to
    // be read straight into; Commit takes the bytes that arrived, which stay
    // there as read until the next Reserve. Units handed out before are no
    // longer valid afterwards.
    virtual uint8_t* Reserve(size_t size) = 0;
    virtual void Commit(size_t size) = 0;
    // A block that is already in memory.
    virtual void Feed(const uint8_t* data, size_t size) = 0;
    // The same block in a buffer of the pool's, which a source may keep for
    // its own instead of copying from it (`block` then holds another).
    virtual void Adopt(PooledBuffer& block, size_t size) { Feed(block.Data(), size); }
    // The end of the file: what is still held becomes available.
    virtual void Finish() = 0;
    // Whether zeros fed now would be passed over unseen (nothing held that
    // they could belong to), so that a run of them may be left unread.
    virtual bool PassesOverZeros() const { return false; }

    // The next NAL unit of the video (header included, no start code).
    virtual bool NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time) = 0;
    // Whether the container gives timestamps at all.
    virtual bool Timed() const = 0;
    // Whether what the source tells besides its units (the sound, a date,
    // the cameras) may still change with the bytes fed after them.
    virtual bool LearnsAsItReads() const { return true; }

    // Audio frames in order, for the caller to take from the front.
    SoundQueue& Sound() { return m_sound; }
    // The sound's format (Present() once known) and the byte of silence.
    virtual AudioFormat SoundFormat() const { return AudioFormat(); }
    virtual int SilenceByte() const { return -1; }
    // How the sound was told, in words ("" when the container declared it).
    virtual std::string SoundWords() const { return ""; }
    // Why a stream that may be sound was left out, where no sound was taken ("" when none was).
    virtual std::string SoundNotTaken() const { return ""; }
    // The first picture's date and time (seconds since 1970), 0 when unknown.
    virtual uint64_t RecordedAt() const { return 0; }
    // The same to the millisecond (since 1970), from the recorder's wall
    // clock; 0 when the container has none.
    virtual int64_t FirstPictureMs() const { return 0; }
    // The cameras a recorder's framing numbers, in the order their first
    // frames came (empty where it numbers none).
    virtual std::vector<uint64_t> Cameras() const { return {}; }

protected:
    SoundQueue m_sound;
};

// The source for a container the probe recognised; a recorder's header
// before the container's first packet is skipped.
std::unique_ptr<RecordingSource> OpenSource(const ContainerGuess& guess);
