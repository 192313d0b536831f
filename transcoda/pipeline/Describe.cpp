// What a recording holds, in words, for reports and the command line.
#include <cstdio>
#include <string>

#include "transcoda/audio/FlacSound.h"
#include "transcoda/formats/CivilTime.h"
#include "transcoda/pipeline/Pipeline.h"

std::string ContainerName(const RecordingFormat& format) {
    switch (format.container.container) {
        case Container::AnnexB: return "bare stream";
        case Container::ProgramStream: return "program stream";
        case Container::TransportStream:
            return "transport stream (" + std::to_string(format.container.stride) + "-byte packets)";
        case Container::RecorderFrames: return "recorder framing: " + DescribeFramingRow(format.container.framing);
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

// Joins name, rate and channels, then the format's own words on the sound if it has some:
// kWaveFormatAlaw at 8000 Hz with one channel gives "G.711 A-law 8000 Hz mono".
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
        case kWaveFormatFlac: name = "FLAC"; break;
        default: name = "audio"; break;
    }
    const std::string channels = audio.channels == 1 ? "mono" : audio.channels == 2 ? "stereo"
                                                                                  : std::to_string(audio.channels) + " channels";
    std::string words = name + " " + std::to_string(audio.sampleRate) + " Hz " + channels;
    if (!format.soundWords.empty()) words += " (" + format.soundWords + ")";
    return words;
}

// recordedAt counts seconds and DateTimeWords takes milliseconds, hence the factor; 0 means that
// no time is known and gives an empty string.
std::string RecordedAtWords(const RecordingFormat& format) {
    if (format.recordedAt == 0) return "";
    return DateTimeWords(static_cast<int64_t>(format.recordedAt) * 1000, false);
}

std::string DateTimeWords(int64_t ms, bool withMs) { return CivilText(ms, withMs); }

void DateOf(int64_t ms, int64_t& year, int& month, int& day) {
    // A time before 1970 is taken as second 0, which keeps the cast to unsigned from wrapping;
    // 1999 ms becomes second 1.
    const CivilTime t = CivilFromSeconds(ms > 0 ? static_cast<uint64_t>(ms / 1000) : 0);
    year = t.year;
    month = static_cast<int>(t.month);
    day = static_cast<int>(t.day);
}

bool DateTimeMs(int64_t year, int month, int day, int hour, int minute, int second, int64_t& ms) {
    // Negatives are refused before the casts, where -1 would become a huge unsigned number. On a
    // refusal `ms` is left as it was.
    if (month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
    const CivilTime t{year, static_cast<unsigned>(month), static_cast<unsigned>(day), static_cast<unsigned>(hour),
                      static_cast<unsigned>(minute), static_cast<unsigned>(second), 0};
    if (!IsCivil(t)) return false;
    ms = static_cast<int64_t>(SecondsFromCivil(t)) * 1000;
    return true;
}

// `reason` is written when the output leaves out sound that the recording has. A recording with no
// sound also gives LeftOut, but with `reason` untouched, so a caller can tell the two apart.
SoundKept SoundKeptBy(const OutputFormat& output, const RecordingFormat& format, std::string& reason) {
    if (!format.audio.Present()) return SoundKept::LeftOut;
    const char* why = "";
    SoundKept kept = output.keeps(format.audio, &why);
    // The output's choice of FLAC holds only if the coder takes this format; otherwise the sound
    // is left out and the reason replaced.
    if (kept == SoundKept::AsFlac && !FlacSound::Codes(format.audio)) {
        kept = SoundKept::LeftOut;
        why = "cannot be coded as FLAC here: left out (Matroska and AVI keep it)";
    }
    if (kept == SoundKept::LeftOut) reason = SoundName(format) + " " + why;
    return kept;
}

// With no sound in the format, the answer is the source's own note on why it took none; otherwise
// it is the output's reason, empty when the sound is kept.
std::string SoundLeftOutBy(const OutputFormat& output, const RecordingFormat& format) {
    if (!format.audio.Present()) return format.soundNotTaken;
    std::string reason;
    SoundKeptBy(output, format, reason);
    return reason;
}
