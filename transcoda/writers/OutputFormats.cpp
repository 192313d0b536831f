#include "transcoda/writers/OutputFormats.h"

#include "transcoda/writers/avi/AviWriter.h"
#include "transcoda/writers/matroska/MatroskaWriter.h"
#include "transcoda/writers/mp4/Mp4Writer.h"

namespace {

const char* CarriesAll(const AudioFormat&) { return nullptr; }

// ISO base media defines no G.711 sample entry, and its PCM one (ipcm) is
// read neither by browsers nor by the ffmpeg and GStreamer we test with.
const char* Mp4LeavesOut(const AudioFormat& audio) {
    const uint16_t tag = audio.tag;
    if (tag == kWaveFormatAac || tag == kWaveFormatMpeg || tag == kWaveFormatMpegLayer3 || tag == kWaveFormatAc3)
        return nullptr;
    return "has no place in MP4 that players read: left out (Matroska and AVI keep it)";
}

std::unique_ptr<MediaWriter> MakeAvi(OutputFile& file, const WriterSetup& setup) {
    return std::make_unique<AviWriter>(file, setup.video, setup.riffLimit != 0 ? setup.riffLimit : AviWriter::kDefaultRiffLimit,
                                       setup.audio);
}
std::unique_ptr<MediaWriter> MakeMp4(OutputFile& file, const WriterSetup& setup) {
    return std::make_unique<Mp4Writer>(file, setup.video, setup.audio);
}
std::unique_ptr<MediaWriter> MakeMatroska(OutputFile& file, const WriterSetup& setup) {
    return std::make_unique<MatroskaWriter>(file, setup.video, setup.audio);
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
    static const std::vector<OutputFormat> formats = {
        {"avi", "avi", "AVI", "", CarriesAll, MakeAvi},
        {"mp4", "mp4", "MP4", "plays in browsers and phones", Mp4LeavesOut, MakeMp4},
        {"mkv", "mkv", "MKV", "", CarriesAll, MakeMatroska},
    };
    return formats;
}

const OutputFormat& DefaultOutputFormat() { return OutputFormats().front(); }

const OutputFormat* FindOutputFormat(const std::string& name) {
    for (const OutputFormat& format : OutputFormats()) {
        if (name == format.name) return &format;
    }
    return nullptr;
}
