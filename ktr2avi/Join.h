// ktr2avi --join: each channel's recordings as one output that keeps the
// time of day. Every recording is probed and timed (the recorder's wall
// clock, else the date and time in its name, else its modification time,
// moved by --clock-offset), the channel's recordings are ordered by time,
// and a gap longer than the format keeps as time, another codec, or a
// recording that overlaps the output (kept whole, beside it) starts a new output. A
// window keeps the recordings that reach into it. The plan is printed
// (--probe stops there) and the outputs are written on several threads, one
// output each, through the library's door (NAME.converting, put in place
// when complete, named after the output's first picture's time).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ktr2avi/Progress.h"
#include "ktr2avi/Recordings.h"
#include "ktr2avi/Shards.h"
#include "ktr2avi/TimeOfDay.h"
#include "transcoda/pipeline/Pipeline.h"

struct JoinOptions {
    const OutputFormat* output = &DefaultOutputFormat();
    FramingChoice framing;  // --framing
    std::string outputFolder;  // "" for the current folder
    TimeWindow window;
    int64_t clockOffsetMs = 0;
    bool probeOnly = false;
    bool overwrite = false;  // else an output another join or tool made is never replaced
    int jobs = 1;
    Shard shard;
    std::string json;  // where the report goes ("" for none)
    bool hash = false;  // SHA-256 of each recording, each output and their pictures
    bool timeTrack = false;  // the time of day on screen: a subtitle track, or a .srt beside the output
    std::vector<std::string> arguments;  // the command's, for the report
};

struct TimedRecording {
    std::string source;
    RecordingFormat format;
    TimeSource timeSource = TimeSource::WallClock;
    int64_t firstMs = 0, lastMs = 0;  // its first and last picture's time of day
    std::string sha256, picturesSha256;  // with --hash: the file, and its pictures in the output
    uint64_t bytes = 0;
    // Where its last picture ends: a picture's spacing after it is taken.
    int64_t EndMs() const { return lastMs + PictureMs(); }
    int64_t PictureMs() const {
        return static_cast<int64_t>(1000.0 * format.video.PlayedScale() / format.video.PlayedRate());
    }
};

// The one rule of a gap, for the report and the page alike: the next
// pictures begin a picture's spacing or more after the last ones end.
inline bool IsGap(int64_t endMs, int64_t nextFirstMs, int64_t pictureMs) { return nextFirstMs - endMs >= pictureMs; }

struct JoinedOutput {
    std::string channel;
    std::vector<TimedRecording> recordings;
    std::string claimed;  // its name, claimed by the plan before any output is written
    std::string mark;     // what it is made from, in the words it keeps (SourceMarks)
    size_t overlaps = SIZE_MAX;  // the output of its channel whose time it overlaps (an index of the plan's)
    std::string output;   // where it was written ("" when not)
    std::string reason;  // why not, when it failed; or why it lacks pictures it was given
    Failure failure = Failure::None;  // how its writing failed (Stopped: interrupted)
    JoinedOutcome result;
    bool written = false;
    double seconds = 0;
    std::string sha256, picturesSha256;  // with --hash: the output as written, the pictures it holds
    // How far its writing has come (of its recordings' bytes); -1 before it starts.
    std::shared_ptr<std::atomic<int32_t>> percent = std::make_shared<std::atomic<int32_t>>(-1);
    // Which of its recordings it reads (their order's), -1 before the first.
    std::shared_ptr<std::atomic<int32_t>> reading = std::make_shared<std::atomic<int32_t>>(-1);
};

struct LeftOut {
    std::string source;
    std::string reason;
};

struct JoinPlan {
    std::vector<JoinedOutput> outputs;
    std::vector<LeftOut> leftOut;
    std::vector<std::string> emptyChannels;  // nothing in the window
};

// How far the planning has come, for the live line: the recordings probed and in flight.
class Planning {
public:
    void Start(size_t count);
    void Begin(size_t index, const std::string& source, uint64_t bytes);
    void End(size_t index);
    Progress Now() const;

private:
    mutable std::mutex m_guard;
    size_t m_total = 0, m_done = 0;
    uint64_t m_bytes = 0;
    std::map<size_t, std::string> m_inFlight;
};

// Probes, times and groups the recordings into outputs (`planning`, when given, follows it).
JoinPlan PlanJoin(const std::vector<Recording>& recordings, const JoinOptions& options, Planning* planning = nullptr);
// Writes every output of the plan; `finished` is called (one call at a time) as each ends.
void RunJoin(JoinPlan& plan, const JoinOptions& options, const std::atomic<bool>& stop,
             const std::function<void(size_t index)>& finished);
// For the live line: the recordings of the outputs written, their bytes, and the channels in flight.
Progress JoinProgress(const JoinPlan& plan);
// The pictures' digest of a join of these recordings (in the order of its
// output) as it keeps them, and each recording's share, written into
// nothing: what --verify takes again; false when one cannot be read.
bool JoinedPicturesDigests(const std::vector<std::string>& sources, const JoinOptions& options, std::string& whole,
                           std::vector<std::string>& shares);
// "joined ch03: 3 recordings -> out/ch03_2023-11-14_221000.mp4, 22:10:00.000 to 22:25:00.000 (1 gap)".
std::string JoinedLine(const JoinPlan& plan, size_t index, const JoinOptions& options);
// The report: every output with its channel, start and end, recordings and gaps, the window.
std::string JoinReport(const JoinPlan& plan, const JoinOptions& options, double seconds);
