// Debian's ffmpeg and ffprobe as an independent oracle: they make the input
// streams and must read back every frame of the AVI files we write.
#pragma once

#include <cstdint>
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

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The comma-separated fields of one line of ffprobe's csv or ffmpeg's
// framemd5, the spaces in front of each taken off.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t at = 0, comma; at <= line.size(); at = comma + 1) {
        comma = line.find(',', at);
        if (comma == std::string::npos) comma = line.size();
        std::string value = line.substr(at, comma - at);
        const size_t start = value.find_first_not_of(' ');
        fields.push_back(start == std::string::npos ? std::string() : value.substr(start));
    }
    return fields;
}

// The encoders as every fixture runs them: on one thread, for x264's and
// x265's bytes depend on how many they use, and a fixture must be the same
// stream on any machine. kX265 ends with its params: more follow after ':'.
inline const std::string kX264 = " -c:v libx264 -threads 1";
inline const std::string kX265 = " -c:v libx265 -x265-params pools=1:frame-threads=1:log-level=none";
inline std::string EncoderOptions(const std::string& encoder) { return encoder == "libx265" ? kX265 : kX264; }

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
    const std::string gop = std::string(e.encoder) == "libx265" ? ":keyint=10" : " -g 10";
    Run("ffmpeg -y -v error -f lavfi -i testsrc2=size=" + std::to_string(e.width) + "x" + std::to_string(e.height) +
        ":rate=" + e.rate + " -frames:v " + std::to_string(e.frames) + " -pix_fmt yuv420p" + EncoderOptions(e.encoder) + gop +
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
    return Lines(Run("ffprobe -v error " + format + " -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'"));
}

struct IndexEntry {
    bool keyframe;
    uint32_t size;
    std::string chunk;  // 00dc, 01wb
};

// The video entries ("00dc") of an AVI's idx1 index, read here and not by
// ffprobe, whose packet flags for H.264 / H.265 come from its own picture
// parser and stay right even when the index is wrong.
inline std::vector<IndexEntry> LegacyIndex(const std::string& path, bool videoOnly = false) {
    std::vector<IndexEntry> keyframes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return keyframes;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    // Walk the top-level chunks of the first RIFF to its idx1.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        if (std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) == "idx1") {
            for (size_t entry = at + 8; entry + 16 <= at + 8 + size && entry + 16 <= bytes.size(); entry += 16) {
                const std::string chunk(bytes.begin() + static_cast<long>(entry), bytes.begin() + static_cast<long>(entry) + 4);
                if (!videoOnly || chunk == "00dc") keyframes.push_back({(u32(entry + 4) & 0x10) != 0, u32(entry + 12), chunk});
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return keyframes;
}

inline std::vector<IndexEntry> VideoIndex(const std::string& path) { return LegacyIndex(path, true); }

// The keyframe flags of the idx1 index, in order.
inline std::vector<bool> IndexKeyframes(const std::string& path) {
    std::vector<bool> keyframes;
    for (const IndexEntry& entry : VideoIndex(path)) keyframes.push_back(entry.keyframe);
    return keyframes;
}

// The frames as ffmpeg decodes them, one line of checksums per frame.
inline std::vector<std::string> FrameChecksums(const std::string& path, const std::string& format = "") {
    std::vector<std::string> sums;
    for (const std::string& line :
         Lines(Run("ffmpeg -v error -threads 1 " + format + " -i '" + path + "' -f framemd5 - | grep -v '^#'")))
        sums.push_back(line.substr(line.rfind(',') + 1));  // the checksum: timestamps differ between containers
    return sums;
}

// What a full decode reports as errors; empty for a clean file.
inline std::string DecodeErrors(const std::string& path) { return Run("ffmpeg -v error -i '" + path + "' -f null -"); }

}  // namespace oracle
