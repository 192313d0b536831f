// Puts the sound into the AVI beside the pictures. The sound starts with the
// first picture: what comes before it is dropped, and a late start is filled
// with silence where the format has a sample for it (G.711, PCM). Later on,
// the sound is kept at its timestamps: a gap the recorder left is filled
// with silence (samples of it for G.711 and PCM, silent frames of the
// stream's own parameters for MPEG audio and AAC-LC; written as the
// pictures pass it, so the streams stay close in the file), and samples
// that come for a time already filled are cut. Chunks of sound are written
// as the pictures advance, a little ahead of them, so that neither stream
// runs far ahead of the other in the file.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/audio/AudioFrames.h"
#include "transcoda/audio/SoundSink.h"

class SoundInterleaver {
public:
    // How far the sound may run ahead of the pictures in the file.
    static constexpr double kLeadSeconds = 0.5;
    // Sound held back (before the first picture, or while pictures lag)
    // is bounded: beyond this much, or this many frames, the oldest goes
    // (before) or is written.
    static constexpr size_t kMaxHeldBytes = 4u << 20;
    static constexpr size_t kMaxHeldFrames = SoundQueue::kMaxFrames / 2;

    explicit SoundInterleaver(const AudioFormat& format) : m_format(format) {}

    // Called once, with the presentation time of the AVI's first picture and
    // the byte of silence of a sample stream (-1 for coded frames). Sound
    // stamped far (10 s) from the first picture is a stamp of another clock,
    // and is left as it comes; `leftOutTicks`: the recording's pictures
    // left out before the first (a window that opens inside it), whose
    // sound lies that much further before it and goes.
    void Align(SoundQueue& frames, bool hasPts, uint64_t videoStartPts, int silenceByte, uint64_t leftOutTicks = 0);
    bool Aligned() const { return m_aligned; }
    // Instead of Align, for the next recording of a joined output, whose
    // first picture (presentation time `pts`) is the output's sample
    // `dueSample`: its sound is placed by its own timestamps from there, a
    // gap before it (between the recordings) is filled with silence however
    // long (or passes as time, where the sink PassesTime), and sound for a time already filled (the last recording's sound
    // ran on) is cut, a coded frame dropped when most of it is.
    void Rejoin(bool hasPts, uint64_t pts, uint64_t dueSample, int silenceByte);
    // Samples written so far.
    uint64_t SamplesWritten() const { return m_samplesWritten; }
    // Before alignment: keeps the held sound within bounds.
    void Bound(SoundQueue& frames);
    // Writes frames from the front while they begin before `seconds`.
    bool WriteUntil(SoundQueue& frames, double seconds, SoundSink& sink);
    bool WriteAll(SoundQueue& frames, SoundSink& sink);

private:
    // Puts the front frame, when stamped and of a sample stream, where its
    // timestamp says when it is off by kShortestGap or more (and less than a
    // jump, which restarts the pictures too): cuts its front when that time
    // is filled already, or gives the samples of silence it needs before it.
    // `passTime`: a gap may pass as time (no silent frame needed).
    uint64_t Place(SoundQueue& frames, bool passTime);
    bool WriteSilence(uint64_t samples, SoundSink& sink);
    // A frame of silence with the stream's own parameters, for coded sound
    // (MPEG audio from one of its frames, AAC-LC of one or two channels);
    // empty where none can be made.
    static std::vector<uint8_t> SilentFrame(const AudioFormat& format, const std::vector<uint8_t>& frame);
    bool SampleStream() const { return m_format.samplesPerFrame == 0 && m_silence >= 0 && m_format.blockAlign != 0; }
    static constexpr int64_t kShortestGap = 9000;  // 0.1 s in 90 kHz ticks
    void DropSamples(SoundQueue& frames, uint64_t samples);
    void PrependSilence(SoundQueue& frames, uint64_t samples);

    AudioFormat m_format;
    int m_silence = -1;
    bool m_aligned = false;
    uint64_t m_samplesWritten = 0;
    bool m_anchored = false;  // a stamped frame's time, and the sample it was written at
    uint64_t m_anchorPts = 0;
    uint64_t m_anchorSample = 0;
    bool m_filling = false;  // the front frame's gap is filled in part
    bool m_joining = false;  // a joined recording's sound, until a frame is in place
    std::vector<uint8_t> m_silentFrame;  // coded sound's silence, once a frame has shown its parameters
};
