// Splits the sound of a recording into what the AVI stores: coded frames
// (AAC from ADTS with its headers removed, MPEG audio layers 1-3) or runs of
// samples (G.711 A-law / mu-law, linear PCM made little-endian), and learns
// the format from the stream itself. A frame keeps the timestamp of the PES
// packet it begins in, when it is the first to begin there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "transcoda/audio/SoundQueue.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/DeclaredCodec.h"
#include "transcoda/formats/Timestamps.h"

class AudioFramer {
public:
    virtual ~AudioFramer() = default;
    // A piece of the elementary stream; `time` applies when `startsPacket`.
    virtual void Add(const uint8_t* data, size_t size, bool startsPacket, const PesTimestamps& time,
                     SoundQueue& frames) = 0;
    // Hands on what is still held at the end of the stream.
    virtual void Flush(SoundQueue& frames) { (void)frames; }
    // The format, once a frame has shown it (Present() is false before).
    const AudioFormat& Format() const { return m_format; }
    // The sound of silence, for a sample stream; -1 for coded frames.
    virtual int SilenceByte() const { return -1; }

protected:
    AudioFormat m_format;
};

// A framer for a stream the container declares (or, for Unspecified, one
// that the first bytes show: SniffAudio); null when the codec is not one the
// AVI takes.
std::unique_ptr<AudioFramer> MakeAudioFramer(DeclaredCodec codec, const uint8_t* first, size_t size);

// What a sound stream that declares nothing holds, from its first bytes: ADTS
// AAC, MPEG audio or AC-3 when a chain of kSniffChain frame headers of that
// kind begins within the first kSniffSearch bytes; Unspecified otherwise
// (G.711 and PCM cannot be told by content). About 12 KB show any of them.
constexpr int kSniffChain = 3;
constexpr size_t kSniffSearch = 4096;
constexpr size_t kSniffBytes = 12 * 1024;
DeclaredCodec SniffAudio(const uint8_t* data, size_t size);
