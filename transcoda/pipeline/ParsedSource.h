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
    uint8_t* Reserve(size_t size) override {
        if (m_block.Capacity() < size) m_block.Grow(size, 0);
        return m_block.Data();
    }
    void Commit(size_t size) override { Feed(m_block.Data(), size); }
    bool NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time) override {
        return m_video.Next(unit, size, time);
    }
    AudioFormat SoundFormat() const override { return m_framer ? m_framer->Format() : AudioFormat(); }
    int SilenceByte() const override { return m_framer ? m_framer->SilenceByte() : -1; }

protected:
    PooledBuffer m_block;  // where the file's blocks are read into
    StampedVideo m_video;
    std::unique_ptr<AudioFramer> m_framer;  // once the sound is known
};
