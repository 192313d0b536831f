/*
 * Lines a recording's sound up with its first picture, then hands it to the AVI writer in step
 * with the video. Align trims or pads the front of the caller's queue so that its first sample
 * falls near the first picture. WriteUntil then measures progress from zero in samples written, so
 * Align has to come before the first write.
 */
#include "transcoda/SoundInterleaver.h"

#include <algorithm>

#include "transcoda/VideoTiming.h"

namespace {
// Timestamps further apart than this do not describe one recording: no alignment.
constexpr int64_t kLargestOffset = 10 * static_cast<int64_t>(kTimestampClock);
constexpr size_t kSilenceChunk = 16 * 1024;
}  // namespace

// Walks the whole queue, so the loops below call it once and then keep their own running total.
size_t SoundInterleaver::HeldBytes(const std::deque<AudioFrame>& frames) {
    size_t total = 0;
    for (const AudioFrame& frame : frames) total += frame.bytes.size();
    return total;
}

// Sound that cannot be aligned (no timestamps, or an offset that is too large) still counts as
// aligned and starts with the first picture.
void SoundInterleaver::Align(std::deque<AudioFrame>& frames, bool hasPts, uint64_t videoStartPts, int silenceByte) {
    m_aligned = true;
    m_silence = silenceByte;
    if (!m_format.Present() || !hasPts || m_format.sampleRate == 0) return;
    uint64_t samplesBefore = 0;
    auto stamped = frames.begin();
    for (; stamped != frames.end() && !stamped->hasPts; ++stamped) samplesBefore += stamped->samples;
    if (stamped == frames.end()) return;
    // Frames ahead of the first stamped one push the real start back: 4096 samples at 48 kHz are
    // 7680 ticks of a 90 kHz clock.
    const int64_t before = static_cast<int64_t>(samplesBefore * kTimestampClock / m_format.sampleRate);
    const int64_t offset = TimestampDelta(stamped->pts, videoStartPts) - before;
    if (offset > kLargestOffset || offset < -kLargestOffset) return;
    // Negative when the sound begins before the picture; 9000 ticks at 8 kHz make 800 samples.
    m_startOffset = offset * static_cast<int64_t>(m_format.sampleRate) / static_cast<int64_t>(kTimestampClock);
    if (m_startOffset < 0) DropSamples(frames, static_cast<uint64_t>(-m_startOffset));
    if (m_startOffset > 0) PrependSilence(frames, static_cast<uint64_t>(m_startOffset));
}

// Coded frames go whole: to drop 1500 samples from frames of 1024, the first goes and the second
// stays, since its middle (1536) lies past 1500. PCM is cut at the exact sample.
void SoundInterleaver::DropSamples(std::deque<AudioFrame>& frames, uint64_t samples) {
    uint64_t dropped = 0;
    while (!frames.empty()) {
        AudioFrame& front = frames.front();
        if (m_format.samplesPerFrame != 0) {
            // A coded frame goes when most of it lies before the first picture.
            if (dropped + front.samples / 2 >= samples) return;
        } else if (dropped + front.samples > samples) {
            const size_t cut = static_cast<size_t>(samples - dropped) * m_format.blockAlign;
            front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            front.samples -= static_cast<uint32_t>(samples - dropped);
            return;
        }
        dropped += front.samples;
        frames.pop_front();
    }
}

// Only PCM can be padded with a repeated byte; coded sound that starts late is left as it is.
void SoundInterleaver::PrependSilence(std::deque<AudioFrame>& frames, uint64_t samples) {
    if (m_silence < 0 || m_format.samplesPerFrame != 0 || m_format.blockAlign == 0) return;
    uint64_t bytes = samples * m_format.blockAlign;
    std::deque<AudioFrame> silence;
    while (bytes > 0) {
        AudioFrame frame;
        // Rounded down to whole sample blocks, so no chunk splits one: blocks of 6 bytes give
        // 16380.
        const size_t size = static_cast<size_t>(std::min<uint64_t>(bytes, kSilenceChunk / m_format.blockAlign * m_format.blockAlign));
        frame.bytes.assign(size, static_cast<uint8_t>(m_silence));
        frame.samples = static_cast<uint32_t>(size / m_format.blockAlign);
        silence.push_back(std::move(frame));
        bytes -= size;
    }
    frames.insert(frames.begin(), silence.begin(), silence.end());
}

// Discards the oldest sound unwritten and does not count it in m_samplesWritten.
void SoundInterleaver::Bound(std::deque<AudioFrame>& frames) {
    size_t held = HeldBytes(frames);
    while (held > kMaxHeldBytes && !frames.empty()) {
        held -= frames.front().bytes.size();
        frames.pop_front();
    }
}

bool SoundInterleaver::WriteUntil(std::deque<AudioFrame>& frames, double seconds, AviWriter& writer) {
    if (!m_format.Present()) {
        frames.clear();
        return true;
    }
    const double limit = seconds * m_format.sampleRate;
    size_t held = HeldBytes(frames);
    // A frame is written if it starts before the limit, so the last may run past it: a limit of
    // 1920 takes frames starting at 0 and 1024. Too large a backlog is written early, not lost.
    while (!frames.empty() && (static_cast<double>(m_samplesWritten) < limit || held > kMaxHeldBytes)) {
        const AudioFrame& front = frames.front();
        // After a failed write the frame stays queued and uncounted.
        if (!front.bytes.empty() && !writer.WriteAudio(front.bytes.data(), front.bytes.size())) return false;
        m_samplesWritten += front.samples;
        held -= front.bytes.size();
        frames.pop_front();
    }
    return true;
}

bool SoundInterleaver::WriteAll(std::deque<AudioFrame>& frames, AviWriter& writer) {
    // A finite limit beyond any sample count, so the queue is emptied.
    return WriteUntil(frames, 1e300, writer);
}
