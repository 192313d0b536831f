#include "transcoda/audio/AudioFrames.h"

#include "transcoda/audio/AudioFramerKinds.h"

std::unique_ptr<AudioFramer> MakeAudioFramer(DeclaredCodec codec, const uint8_t* first, size_t size) {
    switch (codec) {
        case DeclaredCodec::Alaw: return MakeG711Framer(true);
        case DeclaredCodec::Mulaw: return MakeG711Framer(false);
        case DeclaredCodec::DvdLpcm: return MakeDvdLpcmFramer();
        case DeclaredCodec::AdtsAac: return MakeAdtsFramer();
        case DeclaredCodec::MpegAudio: return MakeMpegAudioFramer();
        case DeclaredCodec::Unspecified:
            // No map: an audio stream id with a frame header at the front.
            if (AdtsFrameLength(first, size) != 0) return MakeAdtsFramer();
            if (MpegAudioFrameLength(first, size) != 0) return MakeMpegAudioFramer();
            return nullptr;
        default: return nullptr;
    }
}
