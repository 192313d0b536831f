// The one conversion of a recording into an AVI file, whatever its container:
// the probe tells what the recording holds from its first bytes; the source
// (bare Annex-B, program or transport stream) hands on units and sound; the
// pictures are built and timed, the sound aligned and interleaved, and the
// AVI written. What links the library (the entry points, tests, benchmarks)
// uses this, never a stage directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "transcoda/io/Files.h"
#include "transcoda/pipeline/Recording.h"

// Results of the probe and the entry points: 0 for success, negative for
// distinct failures.
enum : int32_t {
    kOk = 0,
    kUnknownHandle = -1,
    kBusy = -2,
    kSourceUnreadable = -3,
    kSourceNotRecognised = -4,
    kOutputNotWritable = -5,
    kNotSupported = -6,
    kOutOfResources = -7,  // no memory or no thread for it
    kFailedPercent = -1,
};

// Tells what a recording holds from its first bytes: its container, and the
// parameter sets, timing and sound within them. When the recording is not
// one the library reads, `found` (if given) says in words what it is instead.
RecordingFormat ProbeRecording(const std::string& path, int32_t& error, std::string* found = nullptr);

// The same from bytes in memory (`size` of them from the front, the whole
// recording when `whole`), read as the container `format.container` says:
// the video's format, the frame rate from the timestamps of the first
// pictures (and whether they run in decoding order), the sound's format.
// False when no picture's parameter sets are found.
bool ProbeBytes(const uint8_t* data, size_t size, bool whole, RecordingFormat& format);

// Why a conversion ended without a complete AVI, and what it wrote.
enum class Failure { None, ReadFailed, NoPictures, DiskFull, WriteFailed, Stopped };
struct ConversionOutcome {
    Failure failure = Failure::None;
    uint64_t pictures = 0;  // chunks of the video stream, empty ones (gaps) included
    uint64_t bytes = 0;     // of the AVI
};

// Reads the recording a block at a time: bytes read, 0 at the end, -1 on failure.
using BlockReader = std::function<int64_t(uint8_t* buffer, size_t size)>;

// Converts a recording read by `read` (`total` bytes, for the percentage)
// into `file`. `percent` follows the input consumed, held below 100; `stop`
// is checked between blocks.
bool ConvertBlocks(const BlockReader& read, uint64_t total, OutputFile& file, const RecordingFormat& format,
                   uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop,
                   ConversionOutcome* outcome = nullptr);

// Converts the recording at `source` into an AVI file at `output`.
bool ConvertRecording(const std::string& source, const std::string& output, const RecordingFormat& format,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop,
                      ConversionOutcome* outcome = nullptr);

// What a recording holds, in words: "transport stream (192-byte packets)",
// "H.264", "AAC 48000 Hz stereo", "none".
std::string ContainerName(const RecordingFormat& format);
std::string VideoCodecName(const RecordingFormat& format);
std::string SoundName(const RecordingFormat& format);
// The first picture's date and time, "2023-11-14 22:13:20"; "" when unknown.
std::string RecordedAtWords(const RecordingFormat& format);

// The size of each RIFF list of the AVI before it continues as OpenDML.
constexpr uint64_t kDefaultRiffLimit = 1ull << 30;
