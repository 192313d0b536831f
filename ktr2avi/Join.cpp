/*
 * Joins recordings into continuous outputs in two phases. PlanJoin groups the paths into channels,
 * keeps those of its shard, times their recordings on workers, lays them out in lanes free of
 * overlaps and claims a name for each output. RunJoin then writes the outputs on workers, each to
 * a temporary name first, with OutputNames settling the final names under a lock. The JoinPlan is
 * the state they share: a worker fills in its own output, JoinProgress reads the counters
 * meanwhile, and JoinedLine and JoinReport describe the plan whether it was run or not.
 */
#include "ktr2avi/Join.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ktr2avi/Channels.h"
#include "ktr2avi/Console.h"
#include "ktr2avi/Failures.h"
#include "ktr2avi/FileSystem.h"
#include "ktr2avi/ReportEntries.h"
#include "ktr2avi/Sha256.h"
#include "ktr2avi/SourceMarks.h"
#include "ktr2avi/Workers.h"
#include "transcoda/pipeline/OutputDoor.h"

namespace {

// Probes and times one recording; false with `reason` set when it cannot be joined.
bool TimeRecording(const Recording& recording, const JoinOptions& options, TimedRecording& timed, std::string& reason) {
    const ProbeResult probe = ProbeRecording(recording.source, options.framing);
    if (!probe.Recognised()) {
        reason = UnreadableWords(probe);
        return false;
    }
    timed.source = recording.source;
    timed.format = probe.format;
    timed.bytes = recording.size;
    int64_t afterFirst = 0;
    // This comes before the first picture's time because FirstPictureTime takes the length as an
    // input.
    if (!LastPictureMs(recording.source, probe.format, afterFirst)) {
        reason = FailureWords(Failure::ReadFailed, 0);
        return false;
    }
    if (!FirstPictureTime(recording.source, probe.format, afterFirst, options.clockOffsetMs, timed.timeSource,
                          timed.firstMs)) {
        reason = FailureWords(Failure::ReadFailed, 0);
        return false;
    }
    // `afterFirst` counts from the first picture: a first at 10000 ms and a length of 5000 ms put
    // the last at 15000 ms.
    timed.lastMs = timed.firstMs + afterFirst;
    return true;
}

// Where a recording starts before another ends by a picture or more: a
// camera records one thing at a time, so the two are kept in outputs of
// their own rather than one cut to fit the other.
bool Overlaps(const TimedRecording& recording, int64_t reachedMs) {
    // Less than one picture of overlap is let through. With pictures 40 ms apart and 10000 ms
    // reached, a start at 9960 overlaps, while one at 9961 still counts as following.
    return recording.firstMs + recording.PictureMs() <= reachedMs;
}

// Once sorted by start, each recording needs comparing only with the furthest end so far, not with
// every other one. The vector is taken by value, so sorting leaves the caller's order alone.
bool AnyOverlap(std::vector<const TimedRecording*> recordings) {
    std::sort(recordings.begin(), recordings.end(),
              [](const TimedRecording* a, const TimedRecording* b) { return a->firstMs < b->firstMs; });
    // INT64_MIN marks that nothing has been seen yet, so the first recording is not compared.
    int64_t reached = INT64_MIN;
    for (const TimedRecording* recording : recordings) {
        if (reached != INT64_MIN && Overlaps(*recording, reached)) return true;
        reached = std::max(reached, recording->EndMs());
    }
    return false;
}

using UndatedChannels = std::vector<std::pair<std::string, std::vector<TimedRecording>>>;

// Names without a date say nothing of the camera: while their recordings
// follow each other they are one camera's (0001.ktr, 0002.ktr), named after
// the folder; where some overlap in time, several cameras made them, told
// apart by their names without the digits (a0001, b0001: "a" and "b"), or,
// where those still overlap, by their whole names (cam1 ... cam7).
UndatedChannels SplitUndated(const std::string& folderName, std::vector<TimedRecording> members) {
    // These pointers look into `members`, so they are used up before the last loop moves the
    // recordings out.
    std::vector<const TimedRecording*> all;
    std::map<std::string, std::vector<const TimedRecording*>> byLetters;
    for (const TimedRecording& recording : members) {
        all.push_back(&recording);
        byLetters[NameWithoutDigits(fs::FileName(recording.source))].push_back(&recording);
    }
    // Left null while nothing overlaps, which sends all the recordings to the folder's name below.
    std::string (*nameOf)(const std::string&) = nullptr;
    if (AnyOverlap(all)) {
        nameOf = NameWithoutDigits;
        // One overlapping group switches the whole folder to full names: if cam1 and cam2 overlap,
        // a0001 and a0002 become channels of their own too, even where they merely follow each
        // other.
        for (const auto& group : byLetters)
            if (AnyOverlap(group.second)) nameOf = NameWithoutExtension;
    }
    UndatedChannels channels;
    std::map<std::string, size_t> byName;
    for (TimedRecording& recording : members) {
        std::string name = nameOf == nullptr ? std::string() : nameOf(fs::FileName(recording.source));
        // A name of digits alone, such as 0001.ktr, has nothing left without them and falls back
        // to the folder.
        if (name.empty()) name = folderName;
        // The emplace both looks up and reserves the next index, so the channels keep the order in
        // which their names are first met.
        const auto found = byName.emplace(name, channels.size());
        if (found.second) channels.push_back({name, {}});
        channels[found.first->second].second.push_back(std::move(recording));
    }
    return channels;
}

// A channel's timed recordings as outputs: in time order, each in the first
// output it follows without overlapping it, a new output after a gap longer
// than the format keeps as time, where the codec changes, or beside the
// outputs it overlaps; then only what reaches into the window.
void PlanChannel(const std::string& name, std::vector<TimedRecording> timed, const JoinOptions& options, JoinPlan& plan) {
    // The lanes below rely on starts that never go back. Equal starts are settled by path, so the
    // plan does not depend on the order the recordings came in.
    std::sort(timed.begin(), timed.end(), [](const TimedRecording& a, const TimedRecording& b) {
        return a.firstMs != b.firstMs ? a.firstMs < b.firstMs : a.source < b.source;
    });
    // Zero or less means that no gap is too long.
    const int64_t longestGap = options.output->longestJoinedGapMs;
    // A run of recordings that becomes at most one output. `reached` is the furthest end in it,
    // and a lane that is no longer open takes no more recordings.
    struct Lane {
        std::vector<TimedRecording> recordings;
        int64_t reached = 0;
        bool open = true;
        size_t beside = SIZE_MAX;  // the lane it was opened beside, for an overlap
    };
    std::vector<Lane> lanes;
    // Take A at 0-60 s, B at 30-90 s and C at 60-120 s, with one codec. A opens lane 0; B overlaps
    // it and opens lane 1 beside it; C overlaps lane 1 but follows lane 0, so it goes there.
    for (TimedRecording& recording : timed) {
        Lane* chosen = nullptr;
        size_t overlapped = SIZE_MAX;
        for (size_t k = 0; k < lanes.size(); ++k) {
            Lane& lane = lanes[k];
            if (!lane.open) continue;
            if (Overlaps(recording, lane.reached)) {
                // The first lane overlapped is the one remembered; it matters only if no lane can
                // take the recording.
                if (overlapped == SIZE_MAX) overlapped = k;
                continue;
            }
            // After it in time: another codec or too long a gap ends it.
            if (recording.format.video.codec != lane.recordings.front().format.video.codec ||
                (longestGap > 0 && recording.firstMs - lane.reached > longestGap)) {
                // Closing is final. Starts only grow, so a gap that is too long now cannot shrink,
                // and recordings with codecs X, Y, X in a row make three outputs rather than
                // putting the third back with the first.
                lane.open = false;
                continue;
            }
            // The loop does not stop at the first fit, because the lanes after it must still be
            // checked and closed where this recording ends them.
            if (chosen == nullptr) chosen = &lane;
        }
        if (chosen == nullptr) {
            lanes.emplace_back();
            // Taken after emplace_back, which may move the lanes in memory; `chosen` was null
            // until here, so no older pointer is left dangling.
            chosen = &lanes.back();
            // Stays SIZE_MAX when the lane was opened for the first recording, a gap or a codec
            // change rather than an overlap.
            chosen->beside = overlapped;
        }
        // The end is read before the next line moves the recording away.
        chosen->reached = chosen->recordings.empty() ? recording.EndMs() : std::max(chosen->reached, recording.EndMs());
        chosen->recordings.push_back(std::move(recording));
    }
    const TimeWindow& window = options.window;
    // Lane and output numbers drift apart once a lane has nothing in the window. If lane 0 is
    // dropped, lane 1 becomes output 0. SIZE_MAX stands for a lane without an output.
    std::vector<size_t> outputOfLane(lanes.size(), SIZE_MAX);
    bool any = false;
    for (size_t k = 0; k < lanes.size(); ++k) {
        JoinedOutput output;
        output.channel = name;
        for (TimedRecording& recording : lanes[k].recordings) {
            // The window takes in its start but not its end: a recording that ends exactly at
            // `fromMs` or starts exactly at `toMs` is left out. Because this comes after the lanes
            // are laid, the window does not change which recordings share one.
            if (recording.EndMs() <= window.fromMs || recording.firstMs >= window.toMs) continue;
            output.recordings.push_back(std::move(recording));
        }
        if (output.recordings.empty()) continue;
        const size_t beside = lanes[k].beside;
        // `beside` is always an earlier lane, so its entry is already settled. If that lane gave
        // no output, SIZE_MAX is copied, and readers rule it out by comparing with the number of
        // outputs.
        if (beside != SIZE_MAX) output.overlaps = outputOfLane[beside];
        outputOfLane[k] = plan.outputs.size();
        plan.outputs.push_back(std::move(output));
        any = true;
    }
    // No lanes at all means no usable recording, which is told through `leftOut` instead.
    if (!any && !lanes.empty()) plan.emptyChannels.push_back(name);  // nothing in the window
}

struct Gap {
    int64_t startMs;
    int64_t ms;
};

// The gaps between an output's recordings: where the pictures before end
// and the next begin, at least a picture's spacing apart.
std::vector<Gap> GapsOf(const JoinedOutput& output) {
    std::vector<Gap> gaps;
    bool have = false;
    int64_t end = 0;
    for (size_t i = 0; i < output.recordings.size(); ++i) {
        const TimedRecording& recording = output.recordings[i];
        const bool ran = output.written;
        // parts[i] belongs to recordings[i]. After a run the times of what was really written
        // replace the planned ones, so one function serves both the plan and the result.
        const JoinedPart* part = ran ? &output.result.parts[i] : nullptr;
        // A part that gave no pictures is passed over without moving `end`, so the time it should
        // have filled shows up within a gap.
        if (part != nullptr && !part->written) continue;
        const int64_t first = part != nullptr ? part->firstMs : recording.firstMs;
        const int64_t last = part != nullptr ? part->lastMs : recording.lastMs;
        const int64_t picture = recording.PictureMs();
        // `end` is where the last picture stops showing: if that is 10000 ms and the next
        // recording begins at 13000 ms, the gap is {10000, 3000}.
        if (have && IsGap(end, first, picture)) gaps.push_back({end, first - end});
        end = have ? std::max(end, last + picture) : last + picture;
        have = true;
    }
    return gaps;
}

}  // namespace

namespace {

// Copy 1 has no number: "ch03_2023-11-14_221020", then "ch03_2023-11-14_221020-2", each with the
// format's extension. The time is cut to the second, so different starts can give the same name.
std::string OutputPath(const JoinOptions& options, const std::string& channel, int64_t startMs, int copy) {
    const std::string name = channel + "_" + CivilForName(startMs) + (copy > 1 ? "-" + std::to_string(copy) : "") +
                             "." + options.output->extension;
    return fs::Join(options.outputFolder, name);
}

// Where an output is planned to start: its first recording's first picture, or the window's start.
int64_t PlannedStart(const JoinedOutput& output, const JoinOptions& options) {
    // Needs at least one recording, which PlanChannel ensures by skipping empty outputs. The first
    // one is the earliest, as the lanes keep time order.
    return std::max(output.recordings.front().firstMs, options.window.fromMs);
}

// Every output's name, claimed before any is written: two outputs that
// start in one second are NAME and NAME-2, and never write one file.
void ClaimNames(JoinPlan& plan, const JoinOptions& options) {
    std::set<std::string> claimed;
    for (JoinedOutput& output : plan.outputs) {
        std::string path;
        // The empty path forces a first round; after that the number goes up until the name is new
        // to this plan.
        for (int copy = 1; path.empty() || claimed.count(path) > 0; ++copy)
            path = OutputPath(options, output.channel, PlannedStart(output, options), copy);
        claimed.insert(path);
        output.claimed = path;
        std::vector<std::string> sources;
        for (const TimedRecording& recording : output.recordings) sources.push_back(recording.source);
        // The mark is made from the channel and its sources, so the same join run again recognises
        // its own earlier file and may replace it.
        output.mark = JoinMark(output.channel, sources);
        // Another join's output, or another tool's, is never replaced unasked.
        if (!options.overwrite && fs::IsFile(path) && MarkOf(path) != output.mark)
            output.reason = AlreadyThereWords(options.output->label);
    }
}

}  // namespace

// Writes no output: it probes the recordings, lays out the outputs and looks at which names are
// taken. `planning` may be null when nobody follows the progress.
JoinPlan PlanJoin(const std::vector<Recording>& recordings, const JoinOptions& options, Planning* planning) {
    JoinPlan plan;
    std::vector<std::string> paths;
    for (const Recording& recording : recordings) paths.push_back(recording.source);
    const std::vector<Channel> channels = GroupIntoChannels(paths);
    // Shards take whole channels.
    std::vector<const Channel*> mine;
    for (const Channel& channel : channels) {
        // The first member speaks for the whole channel, so its recordings are not divided between
        // shards.
        const std::string key = fs::FolderOf(recordings[channel.members.front()].relative) + "/" + channel.name;
        if (InShard(key, options.shard)) mine.push_back(&channel);
    }
    // Every recording of those channels is probed and timed, on every job.
    std::vector<size_t> wanted;
    // Each path belongs to one channel, so no index appears twice here and no two workers handle
    // the same recording.
    for (const Channel* channel : mine) wanted.insert(wanted.end(), channel->members.begin(), channel->members.end());
    // Sized before the workers start and indexed by recording, so each worker writes only its own
    // elements and no lock is needed.
    std::vector<TimedRecording> timed(recordings.size());
    std::vector<std::string> reasons(recordings.size());
    // Chars rather than bools: vector<bool> packs several flags into one byte, and workers writing
    // neighbouring flags would race.
    std::vector<char> usable(recordings.size(), 0);
    if (planning != nullptr) planning->Start(wanted.size());
    OnWorkers(wanted.size(), options.jobs, [&](size_t i) {
        const size_t index = wanted[i];
        if (planning != nullptr) planning->Begin(index, recordings[index].source, recordings[index].size);
        usable[index] = TimeRecording(recordings[index], options, timed[index], reasons[index]) ? 1 : 0;
        if (planning != nullptr) planning->End(index);
    });
    // From here on one thread works through the channels in order, so the plan does not depend on
    // which probe finished first.
    for (const Channel* channel : mine) {
        std::vector<TimedRecording> members;
        // A file of several cameras: each camera after the first is a channel of its own, NAME_chK.
        std::map<uint64_t, std::vector<TimedRecording>> cameras;
        for (const size_t index : channel->members) {
            if (!usable[index]) {
                // A recording that cannot be used is listed with its reason and the rest of its
                // channel goes on.
                plan.leftOut.push_back({recordings[index].source, reasons[index]});
                continue;
            }
            const std::vector<uint64_t>& numbered = timed[index].format.cameras;
            // The camera at position 0 stays with the channel itself. Names count from one:
            // cameras 0, 1 and 2 give NAME, NAME_ch2 and NAME_ch3.
            for (size_t k = 1; k < numbered.size(); ++k) {
                // A copy, because the original is still needed for the other cameras and is moved
                // out only after this loop.
                TimedRecording camera = timed[index];
                camera.format.container.camera = static_cast<int64_t>(numbered[k]);
                cameras[numbered[k]].push_back(std::move(camera));
            }
            members.push_back(std::move(timed[index]));
        }
        // A dated channel is already one camera's, so it is wrapped as a list of one; only undated
        // names go through the split.
        for (auto& camera : channel->dated ? UndatedChannels{{channel->name, std::move(members)}}
                                           : SplitUndated(channel->name, std::move(members)))
            PlanChannel(camera.first, std::move(camera.second), options, plan);
        for (auto& camera : cameras)
            PlanChannel(channel->name + "_ch" + std::to_string(camera.first + 1), std::move(camera.second), options, plan);
    }
    // Left until all channels are planned, because channels of different folders can share a name
    // and a starting second.
    ClaimNames(plan, options);
    return plan;
}

namespace {

// The names the outputs are put in place under: the one each claimed, or,
// where its first picture shown came out in another second than planned, the
// first name after that second that no other output claimed or took.
class OutputNames {
public:
    OutputNames(const JoinPlan& plan, const JoinOptions& options) : m_options(options) {
        // All claims are entered before the first output is written, so one that finishes early
        // cannot take a name another is still waiting to use.
        for (size_t i = 0; i < plan.outputs.size(); ++i) m_owner[plan.outputs[i].claimed] = i;
    }
    // Puts the door's file in place; "" when it could not be.
    std::string PutInPlace(OutputDoor& door, size_t index, const JoinedOutput& output) {
        // Held from choosing the name until it is recorded; otherwise two workers could find the
        // same name free and both put a file there.
        std::lock_guard<std::mutex> lock(m_guard);
        std::string path;
        // The search starts again from copy 1 with the real start. An output that claimed NAME-2
        // finds NAME owned by another, then NAME-2 owned by itself, and keeps it.
        for (int copy = 1; path.empty() || !FreeFor(path, index, output.mark); ++copy)
            path = OutputPath(m_options, output.channel, output.result.startMs, copy);
        if (!door.PutInPlace(path)) return "";
        // Recorded only once the file is in place. A claim that went unused stays with its output,
        // so no other one moves into it.
        m_owner[path] = index;
        return path;
    }

private:
    bool FreeFor(const std::string& path, size_t index, const std::string& mark) const {
        const auto owner = m_owner.find(path);
        // An output's own name needs no look at the disk, since ClaimNames did that and
        // WriteJoined skips the outputs it refused.
        if (owner != m_owner.end()) return owner->second == index;
        // For a name nobody in the plan owns, a file already there gives way only if overwriting
        // was asked for or it carries the same mark.
        return m_options.overwrite || !fs::IsFile(path) || MarkOf(path) == mark;
    }

    const JoinOptions& m_options;
    std::mutex m_guard;
    std::map<std::string, size_t> m_owner;  // of each name claimed or taken
};

// With --hash: the pictures an output holds, and each recording's share of them.
struct JoinHashes {
    Sha256 pictures;
    std::vector<std::unique_ptr<Sha256>> shares;

    void Follow(size_t recordings, ConversionOptions& conversion) {
        for (size_t i = 0; i < recordings; ++i) shares.emplace_back(new Sha256);
        // The callback holds `this`, so the object must stay where it is until the conversion is
        // over. Each unit goes into the digest of the whole and into that of the recording it came
        // from.
        conversion.onSlice = [this](size_t recording, const uint8_t* unit, size_t size) {
            pictures.AddUnit(unit, size);
            shares[recording]->AddUnit(unit, size);
        };
    }
    // Call it only after the output is in place: it hashes the file under its final name, and the
    // picture digests must have taken in everything by then.
    void Keep(JoinedOutput& output) {
        output.sha256 = FileSha256(output.output);
        output.picturesSha256 = pictures.Hex();
        for (size_t i = 0; i < output.recordings.size(); ++i) {
            output.recordings[i].sha256 = FileSha256(output.recordings[i].source);
            output.recordings[i].picturesSha256 = shares[i]->Hex();
        }
    }
};

// An output that could not be written: how, and in the words for it.
void Fail(JoinedOutput& output, Failure failure, uint64_t bytesWritten) {
    output.failure = failure;
    output.reason = FailureWords(failure, bytesWritten, true);
}

// Writes one output of the plan: under the name the plan expects, then, when
// complete, named after its first picture's time of day.
void WriteJoined(JoinedOutput& output, size_t index, const JoinOptions& options, const std::atomic<bool>& stop,
                 OutputNames& names) {
    if (!output.reason.empty()) return;  // the plan left it: its name is another's
    std::vector<JoinedRecording> recordings;
    for (const TimedRecording& recording : output.recordings)
        recordings.push_back({recording.source, recording.format, recording.firstMs});
    ConversionOptions conversion;
    conversion.output = options.output;
    conversion.stop = &stop;
    conversion.percent = output.percent.get();
    conversion.sourceMark = output.mark;
    conversion.reading = output.reading.get();
    conversion.timeTrack = options.timeTrack;
    JoinHashes hashes;
    if (options.hash) hashes.Follow(recordings.size(), conversion);
    OutputDoor door;
    OutputFile file;
    // Outputs still waiting when a stop arrives end here, before a temporary file is opened for
    // them.
    if (stop) {
        Fail(output, Failure::Stopped, 0);
        return;
    }
    // Claimed names are unique within the plan, so the temporary names made from them are too, and
    // workers do not write into each other's files.
    if (!door.Open(output.claimed + ".joining", file)) {
        Fail(output, Failure::WriteFailed, 0);
        return;
    }
    output.result = ConvertJoined(recordings, file, options.window, conversion);
    const ConversionOutcome& outcome = output.result.conversion;
    if (!outcome.Complete()) {
        door.Discard();
        // At least 1 byte is reported, because the file did open: with 0, FailureWords would blame
        // the output folder.
        Fail(output, outcome.failure, std::max<uint64_t>(outcome.bytes, 1));
        return;
    }
    // The final name depends on `result.startMs`, which is known only after the conversion; hence
    // the temporary name until now.
    output.output = names.PutInPlace(door, index, output);
    if (output.output.empty()) {
        // The pictures were complete but the file did not get its name. The 1 again keeps the
        // words about the output and not its folder.
        Fail(output, stop ? Failure::Stopped : Failure::WriteFailed, 1);
        return;
    }
    output.written = true;
    // From here a reason is a remark on an output that exists. Readers tell the two apart by
    // `written`, which is true only once the file is in place.
    output.reason = NotAllWrittenWords(outcome);
    const double seconds = static_cast<double>(output.result.endMs - output.result.startMs) / 1000.0;
    // The separate subtitle file is made only where the format has no time track of its own; the
    // output counts as written even if this fails.
    if (options.timeTrack && !options.output->carriesTimeTrack && !WriteSubtitles(output.output, output.result.startMs, seconds))
        output.reason = SubtitlesFailedWords();
    if (options.hash) hashes.Keep(output);
}

}  // namespace

// Runs the join again with its output thrown away, just to get the picture digests. The sources
// are taken in the order given, without sorting or planning, and one that cannot be timed ends the
// whole with false. `whole` and `shares` are touched only on success.
bool JoinedPicturesDigests(const std::vector<std::string>& sources, const JoinOptions& options, std::string& whole,
                           std::vector<std::string>& shares) {
    std::vector<JoinedRecording> recordings;
    for (const std::string& source : sources) {
        Recording recording;
        recording.source = source;
        bool folder = false;
        int64_t modified = 0;
        if (!fs::Stat(source, folder, recording.size, modified) || folder) return false;
        TimedRecording timed;
        std::string reason;
        if (!TimeRecording(recording, options, timed, reason)) return false;
        recordings.push_back({timed.source, timed.format, timed.firstMs});
    }
    ConversionOptions conversion;
    conversion.output = options.output;
    JoinHashes hashes;
    hashes.Follow(recordings.size(), conversion);
    OutputFile nothing;
    // The conversion needs a file to write to, so it gets the null device.
    if (!nothing.Create(fs::NullDevice())) return false;
    if (!ConvertJoined(recordings, nothing, options.window, conversion).conversion.Complete()) return false;
    whole = hashes.pictures.Hex();
    shares.clear();
    for (const std::unique_ptr<Sha256>& share : hashes.shares) shares.push_back(share->Hex());
    return true;
}

void RunJoin(JoinPlan& plan, const JoinOptions& options, const std::atomic<bool>& stop,
             const std::function<void(size_t index)>& finished) {
    // The result is not checked here: if the folder is missing, opening the temporary file fails
    // and the output gets its reason there.
    if (!options.outputFolder.empty()) fs::MakeFolders(options.outputFolder);
    // Built before the workers start and shared by them all, since it must know every claim.
    OutputNames names(plan, options);
    OnWorkers(plan.outputs.size(), options.jobs, [&](size_t index) {
        JoinedOutput& output = plan.outputs[index];
        const auto start = std::chrono::steady_clock::now();
        *output.percent = 0;
        WriteJoined(output, index, options, stop, names);
        // Timed before 100 is stored. Failed and skipped outputs reach 100 as well, so
        // JoinProgress counts them as finished and the total is reached.
        output.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *output.percent = 100;
        // Called on the worker that handled the output, so calls can overlap and come in another
        // order than the plan's.
        finished(index);
    });
}

void Planning::Start(size_t count) {
    std::lock_guard<std::mutex> guard(m_guard);
    m_total = count;
}

void Planning::Begin(size_t index, const std::string& source, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(m_guard);
    // Keyed by the recording's index, because files in different folders can have the same name.
    m_inFlight[index] = fs::FileName(source);
    m_bytes += bytes;
}

void Planning::End(size_t index) {
    std::lock_guard<std::mutex> guard(m_guard);
    m_inFlight.erase(index);
    ++m_done;
}

Progress Planning::Now() const {
    // Everything is copied under one lock, so the counts and the names in flight belong to the
    // same moment.
    std::lock_guard<std::mutex> guard(m_guard);
    Progress now;
    now.finished = m_done;
    now.total = m_total;
    // A probe reads a recording's start and end: its bytes count once it began.
    now.doneBytes = now.totalBytes = m_bytes;
    for (const auto& name : m_inFlight) now.inFlight.push_back(name.second);
    return now;
}

Progress JoinProgress(const JoinPlan& plan) {
    Progress now;
    for (const JoinedOutput& output : plan.outputs) {
        uint64_t bytes = 0;
        for (const TimedRecording& recording : output.recordings) bytes += recording.bytes;
        // Read once into a local, since a worker may change it between the tests below. A negative
        // value means that the output has not begun.
        const int32_t percent = *output.percent;
        now.total += output.recordings.size();
        now.totalBytes += bytes;
        // The test keeps a negative percent from turning into a huge unsigned number. At 40
        // percent, 5000 bytes count as 2000.
        const uint64_t done = percent > 0 ? bytes * static_cast<uint64_t>(percent) / 100 : 0;
        now.doneBytes += done;
        // An output reads its recordings one after another: those before the one it reads are done.
        now.finished += percent == 100 ? output.recordings.size() : static_cast<size_t>(std::max(0, output.reading->load()));
        if (percent >= 0 && percent < 100) now.inFlight.push_back(output.channel);
    }
    return now;
}

std::string JoinedLine(const JoinPlan& plan, size_t index, const JoinOptions& options) {
    const JoinedOutput& output = plan.outputs[index];
    // An index past the end means that the output was not opened beside another one.
    const JoinedOutput* overlapped = output.overlaps < plan.outputs.size() ? &plan.outputs[output.overlaps] : nullptr;
    const size_t count = output.recordings.size();
    const std::string recordings = std::to_string(count) + (count == 1 ? " recording" : " recordings");
    if (!output.written && !output.reason.empty())
        return "failed " + output.channel + " (" + recordings + "): " + output.reason;
    const size_t gaps = GapsOf(output).size();
    const int64_t start = output.written ? output.result.startMs : PlannedStart(output, options);
    int64_t end = 0;
    for (const TimedRecording& recording : output.recordings)
        end = std::max(end, recording.EndMs());
    // The converter's own end replaces the one worked out from the recordings, which holds only
    // for a plan.
    if (output.written) end = output.result.endMs;
    end = std::min(end, options.window.toMs);
    std::string line = (output.written ? "joined " : "would join ") + output.channel + ": " + recordings + " -> " +
                       (output.written ? output.output : output.claimed) + ", " +
                       DateTimeWords(start, true) + " to " + DateTimeWords(end, true);
    if (gaps > 0) line += ", " + std::to_string(gaps) + (gaps == 1 ? " gap" : " gaps");
    if (overlapped != nullptr) line += ", beside " + fs::FileName(overlapped->claimed) + ", which it overlaps";
    if (output.written && !output.reason.empty()) line += "; " + output.reason;
    return line;
}

// Gives the same JSON shape for a plan and for a finished join; hashes, counts and parts are added
// only where they exist. Times are picked per output: real ones if it was written, planned ones
// cut to the window if not.
std::string JoinReport(const JoinPlan& plan, const JoinOptions& options, double seconds) {
    const TimeWindow& window = options.window;
    // Either bound being set is enough; an open side is left out of the "window" entry below.
    const bool windowed = window.fromMs != -TimeWindow::kOpen || window.toMs != TimeWindow::kOpen;
    nlohmann::json outputs = nlohmann::json::array();
    for (const JoinedOutput& output : plan.outputs) {
        nlohmann::json recordings = nlohmann::json::array();
        int64_t start = INT64_MAX, end = INT64_MIN;
        for (size_t i = 0; i < output.recordings.size(); ++i) {
            const TimedRecording& recording = output.recordings[i];
            const JoinedPart* part = output.written ? &output.result.parts[i] : nullptr;
            // A part that was not written has no times of its own, so the planned ones are shown
            // for it.
            const int64_t first = part != nullptr && part->written ? part->firstMs : recording.firstMs;
            const int64_t last = part != nullptr && part->written ? part->lastMs : recording.lastMs;
            nlohmann::json entry = {{"first", DateTimeWords(first, true)},
                                    {"last", DateTimeWords(last, true)},
                                    {"time_source", TimeSourceName(recording.timeSource)}};
            PutPath(entry, "source", recording.source);
            if (!recording.sha256.empty()) entry["sha256"] = recording.sha256;
            if (!recording.picturesSha256.empty()) entry["pictures_sha256"] = recording.picturesSha256;
            if (part != nullptr) {
                entry["written"] = part->written;
                if (part->dropped > 0) entry["dropped_pictures"] = part->dropped;
                if (part->readFailed) entry["reason"] = "could not be read to its end: what was read is kept";
            }
            recordings.push_back(entry);
            start = std::min(start, first);
            // The difference is how long the last picture shows: with EndMs 15040 and lastMs
            // 15000, a real last picture at 14800 ends at 14840.
            end = std::max(end, last + recording.EndMs() - recording.lastMs);
        }
        if (output.written) {
            start = output.result.startMs;
            end = output.result.endMs;
        } else {
            // A plan's recordings are listed whole, so their outer times are cut to the window as
            // the output would be.
            start = std::max(start, window.fromMs);
            end = std::min(end, window.toMs);
        }
        nlohmann::json gaps = nlohmann::json::array();
        for (const Gap& gap : GapsOf(output)) gaps.push_back({{"start", DateTimeWords(gap.startMs, true)}, {"seconds", gap.ms / 1000.0}});
        nlohmann::json entry = {{"channel", PathText(output.channel)},
                                {"format", options.output->name},
                                {"outcome", output.written ? "joined" : output.reason.empty() ? "planned" : "failed"},
                                {"start", DateTimeWords(start, true)},
                                {"end", DateTimeWords(end, true)},
                                {"recordings", recordings},
                                {"gaps", gaps}};
        PutPath(entry, "output", output.written ? output.output : output.claimed);
        // Names the other output by its claim, which is known even if that one failed or has not
        // been written yet.
        if (output.overlaps < plan.outputs.size()) PutPath(entry, "overlaps", plan.outputs[output.overlaps].claimed);
        if (!output.reason.empty()) entry["reason"] = output.reason;
        if (windowed) {
            nlohmann::json asked = nlohmann::json::object();
            if (window.fromMs != -TimeWindow::kOpen) asked["from"] = DateTimeWords(window.fromMs, true);
            if (window.toMs != TimeWindow::kOpen) asked["to"] = DateTimeWords(window.toMs, true);
            entry["window"] = asked;
            // The output may start later than the window asks, so its own start is given beside
            // the request.
            entry["real_start"] = DateTimeWords(start, true);
        }
        if (!output.sha256.empty()) entry["output_sha256"] = output.sha256;
        if (!output.picturesSha256.empty()) entry["pictures_sha256"] = output.picturesSha256;
        if (output.written) {
            // As the writer counted what it stored.
            const ConversionOutcome& stored = output.result.conversion;
            // Gap slots are counted among the pictures but show nothing new: 1000 stored with 40
            // gap slots are reported as 960, with the 40 listed separately.
            entry["pictures"] = stored.pictures - stored.gapSlots;
            if (stored.overBound > 0) entry["pictures_not_written"] = stored.overBound;
            entry["gap_slots"] = stored.gapSlots;
            if (stored.soundSeconds > 0) entry["sound_seconds"] = stored.soundSeconds;
            entry["bytes"] = output.result.conversion.bytes;
            entry["seconds"] = output.seconds;
        }
        outputs.push_back(entry);
    }
    nlohmann::json leftOut = nlohmann::json::array();
    for (const LeftOut& recording : plan.leftOut) {
        nlohmann::json entry = {{"reason", recording.reason}};
        PutPath(entry, "source", recording.source);
        leftOut.push_back(entry);
    }
    nlohmann::json empty = nlohmann::json::array();
    for (const std::string& channel : plan.emptyChannels) empty.push_back(PathText(channel));
    nlohmann::json report = {{"tool", ToolEntry(options.arguments)}, {"seconds", seconds},
                             {"format", options.output->name}, {"framing", FramingChoiceName(options.framing)},
                             {"clock_offset_seconds", static_cast<double>(options.clockOffsetMs) / 1000.0},
                             {"outputs", outputs},
                             {"left_out", leftOut},     {"nothing_in_window", empty}};
    if (options.shard.count > 1) report["shard"] = ShardName(options.shard);
    // With `replace`, bytes that are not valid UTF-8 become U+FFFD; the library's default would
    // throw and the whole report would be lost.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
