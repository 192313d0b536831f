#include "transcoda/writers/OutputFormats.h"

#include "transcoda/writers/avi/AviWriter.h"
#include "transcoda/writers/matroska/MatroskaWriter.h"
#include "transcoda/writers/mp4/Mp4Writer.h"

namespace {

// Leaves the reason unset, as nothing is left out.
SoundKept KeepsAll(const AudioFormat&, const char**) { return SoundKept::AsRecorded; }

// ISO base media defines no G.711 sample entry, and its PCM one (ipcm) is
// read neither by browsers nor by the ffmpeg and GStreamer we test with:
// both become FLAC, which all of them play, every sample as recorded.
SoundKept Mp4Keeps(const AudioFormat& audio, const char** reason) {
    switch (audio.tag) {
        case kWaveFormatAac:
        case kWaveFormatMpeg:
        case kWaveFormatMpegLayer3:
        case kWaveFormatAc3: return SoundKept::AsRecorded;
        case kWaveFormatPcm:
        case kWaveFormatAlaw:
        case kWaveFormatMulaw: return SoundKept::AsFlac;
        // Any tag not listed above ends here, the only path that sets the reason; callers can rely
        // on it only with LeftOut.
        default: break;
    }
    *reason = "has no place in MP4 that players read: left out (Matroska and AVI keep it)";
    return SoundKept::LeftOut;
}

std::unique_ptr<MediaWriter> MakeAvi(OutputFile& file, const WriterSetup& setup) {
    // A limit of 0 selects the writer's default; the setup's timeTrack and parameterSetsChange are
    // not passed on.
    return std::make_unique<AviWriter>(file, setup.video, setup.riffLimit != 0 ? setup.riffLimit : AviWriter::kDefaultRiffLimit,
                                       setup.audio);
}
std::unique_ptr<MediaWriter> MakeMp4(OutputFile& file, const WriterSetup& setup) {
    return std::make_unique<Mp4Writer>(file, setup.video, setup.audio, setup.parameterSetsChange, setup.timeTrack);
}
std::unique_ptr<MediaWriter> MakeMatroska(OutputFile& file, const WriterSetup& setup) {
    return std::make_unique<MatroskaWriter>(file, setup.video, setup.audio, setup.timeTrack);
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
    static const std::vector<OutputFormat> formats = {
        // An AVI holds a gap as empty chunks and silence: about 2.2 MB an
        // hour at 25 fps, and the silence's own bytes.
        {"avi", "avi", "AVI", "", KeepsAll, MakeAvi, false, false, 3600 * 1000},
        {"mp4", "mp4", "MP4", "plays in browsers and phones", Mp4Keeps, MakeMp4, true, true, 0},
        {"mkv", "mkv", "MKV", "", KeepsAll, MakeMatroska, false, true, 0},
    };
    return formats;
}

const OutputFormat& DefaultOutputFormat() { return OutputFormats().front(); }

const OutputFormat* FindOutputFormat(const std::string& name) {
    for (const OutputFormat& format : OutputFormats()) {
        // Compares text exactly, case included: "mp4" matches, "MP4" gives null.
        if (name == format.name) return &format;
    }
    return nullptr;
}
