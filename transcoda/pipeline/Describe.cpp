// What a recording holds, in words, for reports and the command line.
#include <string>

#include "transcoda/pipeline/Pipeline.h"

std::string ContainerName(const RecordingFormat& format) {
    switch (format.container.container) {
        case Container::AnnexB: return "bare stream";
        case Container::ProgramStream: return "program stream";
        case Container::TransportStream:
            return "transport stream (" + std::to_string(format.container.stride) + "-byte packets)";
    }
    return "unknown";
}

std::string VideoCodecName(const RecordingFormat& format) {
    switch (format.video.codec) {
        case Codec::H264: return "H.264";
        case Codec::H265: return "H.265";
        case Codec::Unknown: break;
    }
    return "none";
}

std::string SoundName(const RecordingFormat& format) {
    const AudioFormat& audio = format.audio;
    if (!audio.Present()) return "none";
    std::string name;
    switch (audio.tag) {
        case kWaveFormatPcm: name = "PCM"; break;
        case kWaveFormatAlaw: name = "G.711 A-law"; break;
        case kWaveFormatMulaw: name = "G.711 mu-law"; break;
        case kWaveFormatMpeg: name = "MPEG audio"; break;
        case kWaveFormatMpegLayer3: name = "MP3"; break;
        case kWaveFormatAac: name = "AAC"; break;
        case kWaveFormatAc3: name = "AC-3"; break;
        default: name = "audio"; break;
    }
    const std::string channels = audio.channels == 1 ? "mono" : audio.channels == 2 ? "stereo"
                                                                                  : std::to_string(audio.channels) + " channels";
    return name + " " + std::to_string(audio.sampleRate) + " Hz " + channels;
}
