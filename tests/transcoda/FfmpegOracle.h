// Debian's ffmpeg and ffprobe as an independent oracle: they make the input
// streams and must read back every frame of the AVI files we write.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace oracle {

inline std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

struct Encoding {
    const char* encoder;   // libx264 or libx265
    const char* format;    // h264 or hevc
    int width;
    int height;
    const char* rate;      // an ffmpeg rate: 25, 30000/1001
    int frames;
    const char* extra;     // further encoder options
};

inline bool Encode(const Encoding& e, const std::string& path) {
    const std::string x265 = std::string(e.encoder) == "libx265" ? " -x265-params log-level=none:keyint=10" : " -g 10";
    Run("ffmpeg -y -v error -f lavfi -i testsrc2=size=" + std::to_string(e.width) + "x" + std::to_string(e.height) +
        ":rate=" + e.rate + " -frames:v " + std::to_string(e.frames) + " -pix_fmt yuv420p -c:v " + e.encoder + x265 +
        e.extra + " -f " + e.format + " '" + path + "'");
    return Run("test -s '" + path + "' && echo yes") == "yes";
}

// One line of comma-separated stream fields of the first video stream.
inline std::string StreamFields(const std::string& path, const std::string& fields, const std::string& format = "") {
    return Run("ffprobe -v quiet " + format + " -count_frames -select_streams v:0 -show_entries stream=" + fields +
               " -of csv=p=0 '" + path + "'");
}

// The packet flags ("K_" / "__") in order.
inline std::vector<std::string> PacketFlags(const std::string& path, const std::string& format = "") {
    std::vector<std::string> flags;
    const std::string out = Run("ffprobe -v error " + format + " -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'");
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        flags.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return flags;
}

// What a full decode reports as errors; empty for a clean file.
inline std::string DecodeErrors(const std::string& path) { return Run("ffmpeg -v error -i '" + path + "' -f null -"); }

}  // namespace oracle
