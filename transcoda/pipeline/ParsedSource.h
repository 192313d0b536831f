// What the sources of a container share: the file's blocks are read into a
// buffer of their own and parsed (the container's packets or a recorder's
// frames), the video's pieces go through a stamped splitter, and one sound
// stream through its framer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "transcoda/audio/AudioFrames.h"
#include "transcoda/io/BufferPool.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/pipeline/StampedVideo.h"

class ParsedSource : public RecordingSource {
public:
    // Each block is read in behind room for what the parser carries from
    // the block before (a packet or frame cut by its end; the longest
    // program stream packet is 64 KB), which it puts there: the block is
    // parsed where it was read, not copied behind the tail.
    static constexpr size_t kCarryRoom = 256u << 10;
    uint8_t* Reserve(size_t size) override {
        if (m_block.Capacity() < kCarryRoom + size) m_block.Grow(kCarryRoom + size, 0);
        return m_block.Data() + kCarryRoom;
    }
    void Commit(size_t size) override { Parse(m_block.Data() + kCarryRoom, size, m_block.Data()); }
    void Feed(const uint8_t* data, size_t size) override { Parse(data, size, nullptr); }
    bool NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time) override {
        return m_video.Next(unit, size, time);
    }
    AudioFormat SoundFormat() const override { return m_framer ? m_framer->Format() : AudioFormat(); }
    int SilenceByte() const override { return m_framer ? m_framer->SilenceByte() : -1; }

protected:
    // A block of the file, `room` as a demuxer has it (containers/ElementaryStreams.h).
    virtual void Parse(const uint8_t* data, size_t size, uint8_t* room) = 0;

    PooledBuffer m_block;  // where the file's blocks are read into
    StampedVideo m_video;
    std::unique_ptr<AudioFramer> m_framer;  // once the sound is known
};
