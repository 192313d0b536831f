// The one conversion of a recording into a file of one of the output formats
// (AVI, MP4, Matroska: writers/OutputFormats.h), whatever its container: the
// probe tells what the recording holds from its first bytes; the source (bare
// Annex-B, program or transport stream, a recorder's framing) hands on units
// and sound; the pictures are built and timed, the sound aligned and
// interleaved, and the output written. What links the library (the entry points, tests, benchmarks)
// uses this, never a stage directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transcoda/io/BufferPool.h"
#include "transcoda/io/Files.h"
#include "transcoda/pipeline/Recording.h"
#include "transcoda/writers/OutputFormats.h"

// What the probe made of a recording.
enum class ProbeStatus { Recognised, Unreadable, NotRecognised };
struct ProbeResult {
    ProbeStatus status = ProbeStatus::Unreadable;
    RecordingFormat format;
    std::string found;  // when not recognised: what the recording is instead, in words
    bool Recognised() const { return status == ProbeStatus::Recognised; }
};

// Tells what a recording holds from its first bytes: its container, and the
// parameter sets, timing and sound within them; a recorder's framing as
// `framing` chooses (by default, a known framing or what the learner finds).
ProbeResult ProbeRecording(const std::string& path, const FramingChoice& framing = {});
// The same for a recording opened by the caller and read from its start;
// the bytes the probe read (up to 8 MB, `frontSize` of them) stay in
// `front`, and the file reads on after them: the conversion begins with
// them rather than reading them again.
ProbeResult ProbeInput(InputFile& input, const FramingChoice& framing, PooledBuffer& front, size_t& frontSize);

// What container the first bytes of a recording are in (the probe's first step).
ContainerGuess GuessRecordingContainer(const uint8_t* data, size_t size, const FramingChoice& framing = {}, bool whole = false);

// A framing chosen by name: "probe" (the default), "learn" (the learner
// alone), "none" (no recorder's framing) or a known framing's; false for
// any other name.
bool ChooseFraming(const std::string& name, FramingChoice& choice);
// The name ChooseFraming takes back for a choice.
std::string FramingChoiceName(const FramingChoice& choice);
// The known framings' names, for a command's help: "dhav, start-code-kinds, hxvs".
std::string KnownFramingNames();

// The same from bytes in memory (`size` of them from the front, the whole
// recording when `whole`), read as the container `format.container` says:
// the video's format, the frame rate from the timestamps of the first
// pictures (and whether they run in decoding order), the sound's format.
// False when no picture's parameter sets are found.
bool ProbeBytes(const uint8_t* data, size_t size, bool whole, RecordingFormat& format);

// Why a conversion ended without a complete output, and what it wrote.
enum class Failure { None, ReadFailed, NoPictures, DiskFull, WriteFailed, Stopped };
// Its figures are the writer's own count of what it stored.
struct ConversionOutcome {
    Failure failure = Failure::None;
    uint64_t pictures = 0;  // chunks of the video stream, empty ones (gaps) included
    uint64_t gapSlots = 0;  // of them, the empty ones: pictures the recording left out
    uint64_t overBound = 0;     // pictures not stored: the output had grown as far as its input allows
    double soundSeconds = 0;    // sound stored (silence included)
    uint64_t bytes = 0;     // of the output
    bool Complete() const { return failure == Failure::None; }
};

// How a conversion runs: `percent` follows the input consumed, held below
// 100; `stop` is checked between blocks.
struct ConversionOptions {
    const OutputFormat* output = &DefaultOutputFormat();
    uint64_t riffLimit = 0;  // the size of each RIFF list before the AVI continues as OpenDML; 0: 1 GB
    bool parameterSetsChange = false;  // joined recordings of different picture sizes
    std::atomic<int32_t>* percent = nullptr;
    std::atomic<int32_t>* reading = nullptr;  // a joined output's: which of its recordings it reads
    const std::atomic<bool>* stop = nullptr;
    // For hashes: called with every block of the recording as it is read, and
    // with every coded slice of the pictures the output holds, in decoding
    // order (H.264 units of types 1-5, H.265 of 0-31, as they stand in the
    // stream); `recording` is its place among a joined output's, else 0.
    std::function<void(size_t recording, const uint8_t* data, size_t size)> onRead;
    std::function<void(size_t recording, const uint8_t* unit, size_t size)> onSlice;
    // A track of the time of day where the format carries one (Matroska,
    // MP4): from `timeOfDayMs` (ms since 1970) at the first picture shown of
    // one recording; a joined output's comes from its recordings' times.
    bool timeTrack = false;
    int64_t timeOfDayMs = 0;
    // What the output was made from, in words kept in its container's padding (MediaWriter::SetSourceMark).
    std::string sourceMark;
};

// Reads the recording a block at a time: bytes read, 0 at the end, -1 on failure.
using BlockReader = std::function<int64_t(uint8_t* buffer, size_t size)>;

// Called where the bytes read so far end in a run of zeros that the source
// passes over unseen: reads on after the run, all but its last few KB of
// zeros (where a frame's header may begin) left unread; gives how many
// bytes that passed over, 0 where none.
using ZeroPasser = std::function<uint64_t()>;

// A recording's first bytes, read already (by the probe): the conversion
// hands them to the source where they lie (the source may take the buffer
// for its own, leaving its old one in its place) and gives the buffer back
// to the pool; `read` reads on after them.
struct FirstBytes {
    PooledBuffer* bytes = nullptr;
    size_t size = 0;
};

// Converts a recording read by `read` (`total` bytes, for the percentage) into `file`.
ConversionOutcome ConvertBlocks(const BlockReader& read, uint64_t total, OutputFile& file,
                                const RecordingFormat& format, const ConversionOptions& options = {},
                                const ZeroPasser& passZeros = {}, FirstBytes first = {});

// Why the output has none of the recording's sound: the output format
// leaves it out, or a stream that may be sound was not taken ("" when it
// carries the sound, or there is none).
std::string SoundLeftOutBy(const OutputFormat& output, const RecordingFormat& format);
// How the output format keeps the recording's sound (LeftOut when there is
// none); `reason` is set when it leaves it out.
SoundKept SoundKeptBy(const OutputFormat& output, const RecordingFormat& format, std::string& reason);

// Converts the recording at `source` into a file at `output`, written
// where it stands (the door that writes beside it and renames is FileConversion).
ConversionOutcome ConvertRecording(const std::string& source, const std::string& output,
                                   const RecordingFormat& format, const ConversionOptions& options = {});

// How long after its first picture a recording's last picture was taken,
// from its timestamps (found in its last megabytes; the whole file is read
// when they tell nothing), the pictures a muxer left unstamped counted in
// decoding order, or for a stream without them from its count of pictures.
// False when the recording cannot be read.
bool LastPictureMs(const std::string& path, const RecordingFormat& format, int64_t& afterFirstMs);

// One recording of a joined output, in time order: where it is, what the
// probe found, and the time of day of its first picture (milliseconds since
// 1970). Within a recording the pictures keep their own timestamps.
struct JoinedRecording {
    std::string source;
    RecordingFormat format;
    int64_t firstPictureMs = 0;
};
// The time of day of the pictures to write, [fromMs, toMs).
struct TimeWindow {
    static constexpr int64_t kOpen = INT64_MAX;
    int64_t fromMs = -kOpen;
    int64_t toMs = kOpen;
};
// What became of one recording of a joined output.
struct JoinedPart {
    bool written = false;     // it gave the output pictures
    bool readFailed = false;  // it could not be read to its end (what was read is kept)
    int64_t firstMs = 0, lastMs = 0;  // its first and last picture written
    uint64_t dropped = 0;     // its pictures dropped: before the output's end (an overlap) or outside the window
};
struct JoinedOutcome {
    ConversionOutcome conversion;
    int64_t startMs = 0;  // the output's first picture shown
    int64_t endMs = 0;    // the end of its last picture
    std::vector<JoinedPart> parts;
};
// Writes the recordings (in time order, their video of one codec) into
// `file` as one timeline: each recording's first picture goes where its time
// of day says, the gap before it kept as time (pictures left out, sound
// silence); a recording's pictures for a time the output already holds are
// dropped up to a key picture after it. With a window, the output starts at
// the key picture at or before its start (exactly at its first picture,
// where the format hides what leads up to it) and ends before its end. A
// recording that cannot be read to its end keeps what was read.
JoinedOutcome ConvertJoined(const std::vector<JoinedRecording>& recordings, OutputFile& file, const TimeWindow& window,
                            const ConversionOptions& options = {});

// The time of day as subtitles (SRT), one cue a second, for `seconds` of
// pictures whose first is shown at `startMs` (ms since 1970): for a format
// that carries no track of it (AVI), beside the file.
std::string TimeOfDaySubtitles(int64_t startMs, double seconds);

// What a recording holds, in words: "transport stream (192-byte packets)",
// "H.264", "AAC 48000 Hz stereo", "none".
std::string ContainerName(const RecordingFormat& format);
std::string VideoCodecName(const RecordingFormat& format);
std::string SoundName(const RecordingFormat& format);
// The first picture's date and time, "2023-11-14 22:13:20"; "" when unknown.
std::string RecordedAtWords(const RecordingFormat& format);
// A date and time of day as the library and the command line write it,
// "2023-11-14 22:10:20" (".500" after it `withMs`); before 1970, 1970.
std::string DateTimeWords(int64_t ms, bool withMs);
// The milliseconds since 1970 of a date and time of day as it stands; false
// when there is none such (30 February, hour 24, before 1970).
bool DateTimeMs(int64_t year, int month, int day, int hour, int minute, int second, int64_t& ms);
// The calendar's year, month (1-12) and day (1-31) of a time; before 1970, 1970-01-01.
void DateOf(int64_t ms, int64_t& year, int& month, int& day);
