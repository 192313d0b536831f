/*
 * Picks the framer that cuts a sound stream into frames, from the codec the container declares or,
 * failing that, from the bytes themselves. MakeAudioFramer calls SniffAudio in the second case and
 * then itself with the answer.
 */
#include "transcoda/audio/AudioFrames.h"

#include "transcoda/audio/AudioFramerKinds.h"

std::unique_ptr<AudioFramer> MakeAudioFramer(DeclaredCodec codec, const uint8_t* first, size_t size) {
    switch (codec) {
        case DeclaredCodec::Alaw: return MakeG711Framer(true);
        case DeclaredCodec::Mulaw: return MakeG711Framer(false);
        case DeclaredCodec::DvdLpcm: return MakeDvdLpcmFramer();
        case DeclaredCodec::AdtsAac: return MakeAdtsFramer();
        case DeclaredCodec::MpegAudio: return MakeMpegAudioFramer();
        case DeclaredCodec::Ac3: return MakeAc3Framer();
        case DeclaredCodec::Unspecified: {
            // Nothing declared: what the content shows, if it shows anything.
            const DeclaredCodec sniffed = SniffAudio(first, size);
            // SniffAudio answers with one of three framed codecs or Unspecified, so this recursion
            // goes one level deep. G.711 and LPCM are not sniffed and must be declared.
            return sniffed == DeclaredCodec::Unspecified ? nullptr : MakeAudioFramer(sniffed, first, size);
        }
        default: return nullptr;
    }
}

DeclaredCodec SniffAudio(const uint8_t* data, size_t size) {
    struct Kind {
        DeclaredCodec codec;
        size_t (*length)(const uint8_t*, size_t);
    };
    const Kind kinds[] = {{DeclaredCodec::AdtsAac, AdtsFrameLength},
                          {DeclaredCodec::MpegAudio, MpegAudioFrameLength},
                          {DeclaredCodec::Ac3, Ac3FrameLength}};
    // Bounds only where a chain may begin; its later headers may lie beyond.
    const size_t searched = size < kSniffSearch ? size : kSniffSearch;
    for (size_t at = 0; at < searched; ++at) {
        for (const Kind& kind : kinds) {
            // A chain of headers, each where the frame before it ends.
            size_t next = at;
            int chained = 0;
            // Frames of 417 bytes from offset 10 need headers at 10, 427, 844 and so on; data that
            // ends before kSniffChain headers proves nothing.
            while (chained < kSniffChain && next < size) {
                const size_t length = kind.length(data + next, size - next);
                if (length == 0) break;
                next += length;
                ++chained;
            }
            if (chained == kSniffChain) return kind.codec;
        }
    }
    return DeclaredCodec::Unspecified;
}
