// The sound frames waiting to be written, in order. Their total size is kept
// as frames come and go, so looking at it after every picture costs nothing,
// and the number of frames is bounded: a stream of tiny frames that nothing
// writes out cannot fill the memory (beyond the bound the oldest go).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "transcoda/formats/Timestamps.h"

struct AudioFrame {
    std::vector<uint8_t> bytes;
    uint32_t samples = 0;  // per channel
    bool hasPts = false;
    uint64_t pts = 0;
};

class SoundQueue {
public:
    static constexpr size_t kMaxFrames = 1u << 16;

    bool Empty() const { return m_frames.empty(); }
    size_t Frames() const { return m_frames.size(); }
    size_t Bytes() const { return m_bytes; }
    const AudioFrame& At(size_t index) const { return m_frames[index]; }
    AudioFrame& Front() { return m_frames.front(); }

    void PushBack(AudioFrame&& frame) {
        if (m_frames.size() >= kMaxFrames) PopFront();
        m_bytes += frame.bytes.size();
        m_frames.push_back(std::move(frame));
    }
    void PushFront(AudioFrame&& frame) {
        m_bytes += frame.bytes.size();
        m_frames.push_front(std::move(frame));
    }
    void PopFront() {
        m_bytes -= m_frames.front().bytes.size();
        m_frames.pop_front();
    }
    // Cuts the first `bytes` bytes (`samples` samples) off the front frame.
    void CutFront(size_t bytes, uint32_t samples) {
        AudioFrame& front = m_frames.front();
        front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(bytes));
        front.samples -= samples;
        m_bytes -= bytes;
    }
    void Clear() {
        m_frames.clear();
        m_bytes = 0;
    }

private:
    std::deque<AudioFrame> m_frames;
    size_t m_bytes = 0;
};
