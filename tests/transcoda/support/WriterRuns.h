// Bare streams with B pictures converted into a format of the table, and
// what ffprobe reads back of the result: each picture's packet (where it
// lies, its times, its keyframe flag), and from where the packets lie, where
// the format's runs (MP4 fragments, Matroska clusters) begin.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/transcoda/support/FfmpegOracle.h"
#include "transcoda/pipeline/Pipeline.h"

namespace test {

struct StreamWithBPictures {
    const char* name;
    oracle::Encoding encoding;
};
inline void PrintTo(const StreamWithBPictures& s, std::ostream* out) { *out << s.name; }

// 100 pictures at 25 a second, a keyframe every 12, two B pictures between references.
inline const std::vector<StreamWithBPictures>& StreamsWithBPictures() {
    static const std::vector<StreamWithBPictures> streams = {
        {"h264", {"libx264", "h264", 320, 240, "25", 100, " -bf 2 -keyint_min 12 -g 12 -sc_threshold 0"}},
        {"h265", {"libx265", "hevc", 320, 240, "25", 100, ":keyint=12:min-keyint=12:scenecut=0:bframes=2:open-gop=0"}},
    };
    return streams;
}

inline bool ConvertAs(const std::string& source, const std::string& output, const char* format) {
    const ProbeResult probe = ProbeRecording(source);
    ConversionOptions options;
    options.output = FindOutputFormat(format);
    return probe.Recognised() && options.output != nullptr &&
           ConvertRecording(source, output, probe.format, options).Complete();
}

struct ReadPacket {
    double pts, dts;
    int64_t pos, size;
    bool keyframe;
};

// The video packets in the order they lie in the file.
inline std::vector<ReadPacket> VideoPackets(const std::string& path) {
    std::vector<ReadPacket> packets;
    const std::string csv = oracle::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,dts_time,pos,size,flags "
                                        "-of csv=p=0 '" + path + "'");
    for (const std::string& line : oracle::Lines(csv)) {
        // pts, dts, size, pos, flags; a time ffprobe does not know reads N/A.
        const std::vector<std::string> f = oracle::Fields(line);
        if (f.size() < 5) continue;
        packets.push_back({std::atof(f[0].c_str()), std::atof(f[1].c_str()), std::atoll(f[3].c_str()),
                           std::atoll(f[2].c_str()), !f[4].empty() && f[4][0] == 'K'});
    }
    return packets;
}

// Where runs begin: the packets with more bytes before them than the
// fewest between two packets (a picture's own header in a cluster, none in
// a fragment's data).
inline std::vector<size_t> RunStarts(const std::vector<ReadPacket>& packets) {
    std::vector<int64_t> between;
    for (size_t i = 1; i < packets.size(); ++i) between.push_back(packets[i].pos - packets[i - 1].pos - packets[i - 1].size);
    int64_t fewest = INT64_MAX;
    for (int64_t b : between) fewest = std::min(fewest, b);
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < between.size(); ++i) {
        if (between[i] > fewest) starts.push_back(i + 1);
    }
    return starts;
}

}  // namespace test
