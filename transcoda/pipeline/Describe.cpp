// What a recording holds, in words, for reports and the command line.
#include <cstdio>
#include <string>

#include "transcoda/formats/CivilTime.h"
#include "transcoda/pipeline/Pipeline.h"

std::string ContainerName(const RecordingFormat& format) {
    switch (format.container.container) {
        case Container::AnnexB: return "bare stream";
        case Container::ProgramStream: return "program stream";
        case Container::TransportStream:
            return "transport stream (" + std::to_string(format.container.stride) + "-byte packets)";
        case Container::RecorderFrames: return "recorder framing: " + DescribeFrameLayout(format.container.frames);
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
    std::string words = name + " " + std::to_string(audio.sampleRate) + " Hz " + channels;
    if (!format.soundWords.empty()) words += " (" + format.soundWords + ")";
    return words;
}

std::string RecordedAtWords(const RecordingFormat& format) {
    if (format.recordedAt == 0) return "";
    const CivilTime t = CivilFromSeconds(format.recordedAt);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string SoundLeftOutBy(const OutputFormat& output, const RecordingFormat& format) {
    if (!format.audio.Present()) return "";
    const char* reason = output.leavesOut(format.audio);
    return reason == nullptr ? "" : SoundName(format) + " " + reason;
}
