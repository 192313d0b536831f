#include "transcoda/audio/SoundInterleaver.h"

#include <algorithm>

#include "transcoda/audio/AudioFramerKinds.h"
#include "transcoda/formats/Numbers.h"
#include "transcoda/formats/Timestamps.h"

namespace {
// Sound this far from the first picture does not belong with it: no
// alignment. And sound this far back in time is a new start, not a repeat.
constexpr int64_t kLargestOffset = 10 * static_cast<int64_t>(kTimestampClock);
constexpr size_t kSilenceChunk = 16 * 1024;

bool HeldTooMuch(const SoundQueue& frames) {
    return frames.Bytes() > SoundInterleaver::kMaxHeldBytes || frames.Frames() > SoundInterleaver::kMaxHeldFrames;
}
}  // namespace

void SoundInterleaver::Align(SoundQueue& frames, bool hasPts, uint64_t videoStartPts, int silenceByte,
                             uint64_t leftOutTicks) {
    m_aligned = true;
    m_silence = silenceByte;
    if (!m_format.Present() || !hasPts || m_format.sampleRate == 0) return;
    uint64_t samplesBefore = 0;
    size_t stamped = 0;
    for (; stamped < frames.Frames() && !frames.At(stamped).hasPts; ++stamped) samplesBefore += frames.At(stamped).samples;
    if (stamped == frames.Frames()) return;
    const int64_t before = static_cast<int64_t>(samplesBefore * kTimestampClock / m_format.sampleRate);
    const int64_t offset = TimestampDelta(frames.At(stamped).pts, videoStartPts) - before;
    if (offset > kLargestOffset || offset < -kLargestOffset - static_cast<int64_t>(leftOutTicks)) return;
    // Sound start minus picture start, in samples.
    const int64_t samples = offset * static_cast<int64_t>(m_format.sampleRate) / static_cast<int64_t>(kTimestampClock);
    if (samples < 0) DropSamples(frames, static_cast<uint64_t>(-samples));
    if (samples > 0) PrependSilence(frames, static_cast<uint64_t>(samples));
}

void SoundInterleaver::Rejoin(bool hasPts, uint64_t pts, uint64_t dueSample, int silenceByte) {
    m_aligned = true;
    m_silence = silenceByte;
    m_filling = false;
    m_anchored = hasPts;
    m_joining = hasPts;
    m_anchorPts = pts;
    m_anchorSample = dueSample;
}

void SoundInterleaver::DropSamples(SoundQueue& frames, uint64_t samples) {
    uint64_t dropped = 0;
    while (!frames.Empty()) {
        AudioFrame& front = frames.Front();
        if (m_format.samplesPerFrame != 0) {
            // A coded frame goes when most of it lies before the first picture.
            if (dropped + front.samples / 2 >= samples) return;
        } else if (dropped + front.samples > samples) {
            const uint64_t cutSamples = samples - dropped;
            frames.CutFront(static_cast<size_t>(cutSamples) * m_format.blockAlign, static_cast<uint32_t>(cutSamples));
            front.pts = (front.pts + cutSamples * kTimestampClock / m_format.sampleRate) & kTimestampMask;
            return;
        }
        dropped += front.samples;
        frames.PopFront();
    }
}

void SoundInterleaver::PrependSilence(SoundQueue& frames, uint64_t samples) {
    if (m_silence < 0 || m_format.samplesPerFrame != 0 || m_format.blockAlign == 0) return;
    // Pushed to the front last piece first; the piece that is not whole goes first.
    const uint64_t chunk = kSilenceChunk / m_format.blockAlign * m_format.blockAlign;
    uint64_t bytes = samples * m_format.blockAlign;
    while (bytes > 0) {
        AudioFrame frame;
        const size_t size = static_cast<size_t>(bytes % chunk != 0 ? bytes % chunk : chunk);
        frame.bytes.assign(size, static_cast<uint8_t>(m_silence));
        frame.samples = static_cast<uint32_t>(size / m_format.blockAlign);
        frames.PushFront(std::move(frame));
        bytes -= size;
    }
}

void SoundInterleaver::Bound(SoundQueue& frames) {
    while (HeldTooMuch(frames)) frames.PopFront();
}

bool SoundInterleaver::WriteUntil(SoundQueue& frames, double seconds, SoundSink& sink) {
    if (!m_format.Present()) {
        frames.Clear();
        return true;
    }
    const double limit = seconds * m_format.sampleRate;
    while (!frames.Empty() && (static_cast<double>(m_samplesWritten) < limit || HeldTooMuch(frames))) {
        AudioFrame& front = frames.Front();
        // Between joined recordings, a format that stamps its sound lets the gap pass as time.
        const bool passTime = m_joining && sink.PassesTime();
        const uint64_t gap = Place(frames, passTime);
        if (gap > 0) {
            // Silence as far as the pictures have come; the frame waits for the rest.
            const double room = HeldTooMuch(frames) ? static_cast<double>(gap) : limit - static_cast<double>(m_samplesWritten);
            // (At the end the room is unbounded: adding one to it would wrap to none.)
            const uint64_t roomSamples = ClampToUint64(room);
            uint64_t fill = roomSamples >= gap ? gap : roomSamples + 1;
            if (passTime) {
                if (!sink.PassTime(fill)) return false;
                m_samplesWritten += fill;
            } else if (SampleStream()) {
                if (!WriteSilence(fill, sink)) return false;
            } else {
                // Coded sound: whole silent frames, the gap rounded to frames.
                const uint64_t frame = m_format.samplesPerFrame;
                const uint64_t missing = (gap + frame / 2) / frame;
                const uint64_t now = std::min(missing, (fill + frame - 1) / frame);
                for (uint64_t i = 0; i < now; ++i) {
                    if (!sink.WriteSound(m_silentFrame.data(), m_silentFrame.size(), m_format.SamplesIn(m_silentFrame.size()))) return false;
                    m_samplesWritten += frame;
                }
                fill = now < missing ? gap - (missing - now) * frame : gap;
            }
            m_filling = fill < gap;
            if (m_filling) break;
        }
        if (!front.bytes.empty() && !sink.WriteSound(front.bytes.data(), front.bytes.size(), m_format.SamplesIn(front.bytes.size()))) return false;
        m_samplesWritten += front.samples;
        frames.PopFront();
    }
    return true;
}

bool SoundInterleaver::WriteSilence(uint64_t samples, SoundSink& sink) {
    const size_t block = m_format.blockAlign;
    const std::vector<uint8_t> silence(kSilenceChunk / block * block, static_cast<uint8_t>(m_silence));
    uint64_t bytes = samples * block;
    while (bytes > 0) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(bytes, silence.size()));
        if (!sink.WriteSound(silence.data(), size, m_format.SamplesIn(size))) return false;
        m_samplesWritten += size / block;
        bytes -= size;
    }
    return true;
}

uint64_t SoundInterleaver::Place(SoundQueue& frames, bool passTime) {
    AudioFrame& frame = frames.Front();
    const bool coded = !SampleStream();
    if (coded && m_silentFrame.empty()) m_silentFrame = SilentFrame(m_format, frame.bytes);
    if (!frame.hasPts || (coded && m_silentFrame.empty() && !passTime)) return 0;
    const int64_t rate = m_format.sampleRate;
    if (m_anchored) {
        const int64_t elapsed = TimestampDelta(frame.pts, m_anchorPts);
        const int64_t due = static_cast<int64_t>(m_anchorSample) + elapsed * rate / static_cast<int64_t>(kTimestampClock);
        const int64_t off = due - static_cast<int64_t>(m_samplesWritten);  // > 0: sound is missing before it
        if (m_joining) {
            if (off > 0) return static_cast<uint64_t>(off);
            const int64_t half = coded ? m_format.samplesPerFrame / 2 : 0;
            if (off >= -half) {
                m_joining = false;
                return 0;
            }
            const uint32_t cut = coded ? frame.samples : static_cast<uint32_t>(std::min<int64_t>(-off, frame.samples));
            frames.CutFront(coded ? frame.bytes.size() : static_cast<size_t>(cut) * m_format.blockAlign, cut);
            return 0;
        }
        const int64_t limit = kLargestOffset * rate / static_cast<int64_t>(kTimestampClock);
        const int64_t shortest = kShortestGap * rate / static_cast<int64_t>(kTimestampClock);
        // A gap is filled as long as the pictures keep theirs.
        const int64_t longest = kLongestKeptGap * rate / static_cast<int64_t>(kTimestampClock);
        if (off > 0 && (off >= shortest || m_filling) && off <= longest) return static_cast<uint64_t>(off);
        if (coded && off <= 0 && off >= -limit) return 0;  // a coded frame is never cut: keep the anchor
        if (off <= -shortest && off >= -limit) {
            // This time is filled already: cut what would play twice.
            const uint32_t cut = static_cast<uint32_t>(std::min<int64_t>(-off, frame.samples));
            frames.CutFront(static_cast<size_t>(cut) * m_format.blockAlign, cut);
            return 0;
        }
        if (off >= -limit && off <= longest) return 0;  // within the tolerance: keep the anchor
    }
    // The first stamped frame, or a jump: time counts from here.
    m_anchored = true;
    m_anchorPts = frame.pts;
    m_anchorSample = m_samplesWritten;
    return 0;
}

std::vector<uint8_t> SoundInterleaver::SilentFrame(const AudioFormat& format, const std::vector<uint8_t>& frame) {
    if ((format.tag == kWaveFormatMpeg || format.tag == kWaveFormatMpegLayer3) && frame.size() >= 4) {
        // The frame's own header without CRC or padding, then nothing: no bits
        // allocated (layers 1 and 2), no main data (layer 3).
        uint8_t header[4] = {frame[0], static_cast<uint8_t>(frame[1] | 0x01), static_cast<uint8_t>(frame[2] & ~0x02), frame[3]};
        const size_t length = MpegAudioFrameLength(header, sizeof header);
        if (length < 4) return {};
        std::vector<uint8_t> silent(length, 0);
        std::copy(header, header + 4, silent.begin());
        return silent;
    }
    if (format.tag == kWaveFormatAac && !format.extra.empty() && (format.extra[0] >> 3) == 2 &&
        (format.channels == 1 || format.channels == 2)) {
        // AAC-LC: one channel element (SCE or CPE) whose channels hold no
        // spectral data, then the end element.
        std::vector<uint8_t> bytes;
        int used = 8;
        auto put = [&](uint32_t value, int count) {
            for (int i = count - 1; i >= 0; --i) {
                if (used == 8) {
                    bytes.push_back(0);
                    used = 0;
                }
                if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
                ++used;
            }
        };
        const bool stereo = format.channels == 2;
        put(stereo ? 1 : 0, 3);  // ID_CPE or ID_SCE
        put(0, 4);               // element instance tag
        if (stereo) put(0, 1);   // no common window
        for (int channel = 0; channel < (stereo ? 2 : 1); ++channel) {
            put(100, 8);  // global gain
            put(0, 11);   // ics_info: long window, no scale factor bands, no prediction
            put(0, 3);    // no pulse, TNS or gain control data
        }
        put(7, 3);  // ID_END
        return bytes;
    }
    return {};  // AC-3 and the rest: no silent frame is made up
}

bool SoundInterleaver::WriteAll(SoundQueue& frames, SoundSink& sink) {
    return WriteUntil(frames, 1e300, sink);
}
