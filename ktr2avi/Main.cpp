// ktr2avi: the window's conversion from a terminal. Converts the recordings
// named on the command line (files, or folders of *.ktr files) on every core,
// or with --join each channel's recordings into one output on its timeline,
// says why a recording failed, and exits 0 when every recording converted or
// was skipped, 1 when any failed, 2 for a usage error, 130 when interrupted.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ktr2avi/Batch.h"
#include "ktr2avi/Console.h"
#include "ktr2avi/Failures.h"
#include "ktr2avi/FileList.h"
#include "ktr2avi/FileSystem.h"
#include "ktr2avi/Channels.h"
#include "ktr2avi/Join.h"
#include "ktr2avi/Recordings.h"
#include "ktr2avi/Report.h"
#include "ktr2avi/Shards.h"
#include "ktr2avi/Progress.h"
#include "ktr2avi/Timeline.h"
#include "ktr2avi/Verify.h"
#include "transcoda/pipeline/OutputDoor.h"
#include "version.h"

namespace {

// Scripts read these exit codes, and 0 is left for a run in which everything asked for was done.
// An interrupted run returns 130, the shell's usual code for a program ended by Ctrl-C (128 plus
// signal 2).
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;

// The command line as the parser leaves it, mostly still as text. An empty string or a zero means
// the option was not given, and the modes are chosen on that: Run looks at verify and mergeInto
// first. Shard, framing, times and offset are parsed later, in ReadWork, so that a bad value gets
// this program's own message and exit code 2.
struct Options {
    std::vector<std::string> sources;
    std::string filesFrom;
    bool nulSeparated = false;
    std::string shard;
    std::string mergeInto;
    std::string verify;
    std::string output;
    // Zero stands for "not given" and becomes the number of cores in ReadWork. The parser takes 1
    // to 256, so a typed 0 is refused and never reaches that rule.
    int jobs = 0;
    bool recursive = false;
    bool skipExisting = false;
    bool overwrite = false;
    std::string copiedTo;  // --verify after a copy: where it went
    bool probe = false;
    std::string json;
    // The parser leaves a member alone when its option is absent, so the value set here is the
    // default. The same holds for framing below.
    std::string format = DefaultOutputFormat().name;
    bool join = false;
    std::string from, to, clockOffset;
    bool hash = false;
    bool timeTrack = false;
    std::string timeline;
    std::string framing = "probe";
    std::vector<std::string> arguments;  // the command line, for the report
};

// "avi (the default), mp4 (plays in browsers and phones) or mkv", from the table of formats.
std::string FormatsInWords() {
    const std::vector<OutputFormat>& formats = OutputFormats();
    std::string words;
    for (size_t i = 0; i < formats.size(); ++i) {
        // The separator goes before each name but the first, and the last one gets the "or". With
        // three formats, i = 1 adds ", " and i = 2 adds " or ", which gives "a, b or c".
        if (i > 0) words += i + 1 == formats.size() ? " or " : ", ";
        words += formats[i].name;
        // The first format of the table is the one called the default, in place of its own note,
        // so the order of the table matters to this text.
        const std::string note = i == 0 ? "the default" : formats[i].note;
        if (!note.empty()) words += " (" + note + ")";
    }
    return words;
}

// The names --format accepts. They come from the same table FindOutputFormat is asked about later,
// so a format added to the table is accepted and shown in the help without a change here.
std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const OutputFormat& format : OutputFormats()) names.push_back(format.name);
    return names;
}

// Whether a report or page can be written at `path`, asked before the work
// it reports is done (a file made to ask is removed again).
bool CanWrite(const std::string& path, const char* what) {
    bool folder = false, existed = false;
    uint64_t size = 0;
    int64_t modified = 0;
    // Whether the file was there has to be known before fopen, which creates a missing one. Asked
    // afterwards, the answer would be yes each time and the file made for the test would stay
    // behind.
    existed = fs::Stat(path, folder, size, modified);
    // Append mode leaves an existing report as it is, where "wb" would empty it before the new one
    // is ready. A folder is not opened at all, so its message does not depend on errno.
    std::FILE* file = folder ? nullptr : std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        std::fprintf(stderr, "ktr2avi: cannot write the %s %s: %s\n", what, path.c_str(),
                     folder ? "it is a folder" : std::strerror(errno));
        return false;
    }
    std::fclose(file);
    // Only a file this test created is removed; one that was there before keeps its place and its
    // contents.
    if (!existed) std::remove(path.c_str());
    return true;
}

// Writes a report or page; false, said, when it could not be written whole.
// A report or page is written as outputs are: beside its place, then put in
// place whole, so that one that cannot be finished leaves the one there as it was.
bool WriteText(const std::string& path, const std::string& text, const char* what) {
    // The steps run in this order and stop at the first that fails. PutInPlace is reached only
    // after a successful Close, since buffered text can still fail to reach the disk at that
    // point.
    OutputDoor door;
    OutputFile file;
    const bool opened = door.Open(path, file);
    if (opened && file.Write(text.data(), text.size()) && file.Close() && door.PutInPlace(path)) return true;
    // The file is asked about a full disk only when it was opened. A failure to open is reported
    // as a plain write failure.
    const Failure failure = !opened ? Failure::WriteFailed : file.DiskFull() ? Failure::DiskFull : Failure::WriteFailed;
    std::fprintf(stderr, "ktr2avi: cannot write the %s %s: %s\n", what, path.c_str(),
                 FailureWords(failure, opened ? 1 : 0).c_str());
    return false;
}

// Two kinds of bad ending are kept apart: 2 when the check itself could not be made, with the
// reason in problem, and 1 when it was made and the result is not clean. The three totals are
// printed in the second case too.
int Verify(const Options& options) {
    Verified verified;
    std::string problem;
    if (!VerifyReport(options.verify, options.copiedTo, verified, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    std::printf("%zu match, %zu differ, %zu missing\n", verified.matching, verified.differing, verified.missing);
    return verified.Clean() ? 0 : kFailed;
}

// SOURCE names reports here, not recordings, so none of the searching in ReadWork applies. Reports
// that cannot be merged give exit code 2 and nothing is written; a merged report that cannot be
// written gives 1.
int Merge(const Options& options) {
    std::string merged, problem;
    if (!MergeReports(options.sources, merged, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    if (!WriteText(options.mergeInto, merged, "report")) return kFailed;
    std::printf("merged %zu reports into %s\n", options.sources.size(), options.mergeInto.c_str());
    return 0;
}

// --from, --to and --clock-offset into the join's options; false with the
// reason printed when one does not parse.
bool ReadJoinTimes(const Options& options, JoinOptions& join) {
    // ReadWork calls this for every conversion, joined or not, because --clock-offset also serves
    // --time-track and --timeline. Only the window belongs to --join, so only its two options are
    // refused without it.
    if (!options.join && (!options.from.empty() || !options.to.empty())) {
        std::fprintf(stderr, "ktr2avi: --from and --to go with --join\n");
        return false;
    }
    // One loop serves both ends of the window: each pair holds the option's name for the message
    // and a pointer to its text, and comparing that pointer tells which bound to fill. An option
    // not given leaves its bound at the default.
    for (const auto& time : {std::make_pair("--from", &options.from), std::make_pair("--to", &options.to)}) {
        if (time.second->empty()) continue;
        int64_t& ms = time.second == &options.from ? join.window.fromMs : join.window.toMs;
        if (!ParseCivil(*time.second, ms)) {
            std::fprintf(stderr, "ktr2avi: %s takes a date and time that exist, as \"YYYY-MM-DD HH:MM:SS\", not \"%s\"\n", time.first,
                         time.second->c_str());
            return false;
        }
    }
    // Equal times are refused as well, because --to is exclusive: from 22:10:00 to 22:10:00 no
    // picture could fall inside.
    if (join.window.fromMs >= join.window.toMs) {
        std::fprintf(stderr, "ktr2avi: --from %s is not before --to %s\n", options.from.c_str(), options.to.c_str());
        return false;
    }
    if (!options.clockOffset.empty()) {
        char* end = nullptr;
        const double seconds = std::strtod(options.clockOffset.c_str(), &end);
        // strtod stops at the first character it cannot use, so both ends are checked: nothing
        // read ("abc") and something left over ("5s") are refused. It also accepts "inf" and
        // "nan", which isfinite turns away. The bound of 1e9 seconds keeps the milliseconds near
        // 1e12, far inside 64 bits.
        if (end == options.clockOffset.c_str() || *end != '\0' || !std::isfinite(seconds) || std::fabs(seconds) > 1e9) {
            std::fprintf(stderr, "ktr2avi: --clock-offset takes seconds (+3600, -2.5), not \"%s\"\n",
                         options.clockOffset.c_str());
            return false;
        }
        // Rounded, not cut off, because decimal fractions are seldom exact in binary: 1.005 * 1000
        // comes out just below 1005, and a plain cast would give 1004. "-2.5" becomes -2500.
        join.clockOffsetMs = static_cast<int64_t>(std::llround(seconds * 1000));
    }
    return true;
}

bool WriteTimeline(const std::string& path, const JoinPlan& plan) {
    if (!WriteText(path, TimelinePage(plan), "page")) return false;
    std::printf("the recordings at a glance: %s\n", path.c_str());
    return true;
}

// --join, and --timeline (with --join or alone: the page of the channels as --join would plan them).
int Join(const Options& options, const std::vector<Recording>& recordings, JoinOptions& join, int jobs) {
    // Static, so that the flag handed to the interrupt handling stays valid for the rest of the
    // process, even if an interrupt arrives after this function has returned.
    static std::atomic<bool> stop{false};
    console::CatchInterrupts(stop);
    join.output = FindOutputFormat(options.format);
    join.outputFolder = options.output;
    join.probeOnly = options.probe;
    join.overwrite = options.overwrite;
    join.jobs = jobs;
    join.json = options.json;
    join.hash = options.hash;
    join.timeTrack = options.timeTrack;
    join.arguments = options.arguments;
    // Taken before the planning, so the seconds in the totals and in the report include the time
    // spent probing.
    const auto start = std::chrono::steady_clock::now();
    // The plan reads every recording's start and end: the live line follows it too.
    JoinPlan plan;
    // Shared between the two callbacks below: PlanJoin records what it is probing while the live
    // line reads Now. Planning guards its members with a mutex for this.
    Planning planning;
    LiveLine(console::OutputIsTerminal()).Run([&] { plan = PlanJoin(recordings, join, &planning); },
                                              [&] { return planning.Now(); });
    // The page shows the plan, not the results, so it is written before any output. If it fails,
    // the run ends here and no recording is joined.
    if (!options.timeline.empty() && !WriteTimeline(options.timeline, plan)) return kFailed;
    // Without --join the plan was made for the page only. A recording that had to be left out
    // still makes the exit code 1, as it does for a join.
    if (!options.join) return plan.leftOut.empty() ? 0 : kFailed;  // the page alone
    for (const LeftOut& recording : plan.leftOut)
        std::fprintf(stderr, "left out %s: %s\n", recording.source.c_str(), recording.reason.c_str());
    for (const std::string& channel : plan.emptyChannels) std::printf("%s: nothing in the window\n", channel.c_str());
    // An empty plan is an error only for an unsharded run. With --shard K/N a worker may simply
    // get no channel; it then goes on to write its report with no outputs and can end with 0.
    if (plan.outputs.empty() && plan.leftOut.empty() && join.shard.count == 1) {
        // The two open bounds mean that neither --from nor --to was given. Moving either of them
        // makes the window the likely reason, and the message names it.
        const bool window = join.window.fromMs != -TimeWindow::kOpen || join.window.toMs != TimeWindow::kOpen;
        std::fprintf(stderr, "ktr2avi: nothing to do: %s\n",
                     window ? "no recording reaches into the window" : "no channel to join");
        return kFailed;
    }
    if (join.probeOnly) {
        for (size_t index = 0; index < plan.outputs.size(); ++index) {
            const JoinedOutput& output = plan.outputs[index];
            std::printf("%s\n", JoinedLine(plan, index, join).c_str());
            for (const TimedRecording& recording : output.recordings)
                std::printf("  %s: %s to %s (%s)\n", recording.source.c_str(), DateTimeWords(recording.firstMs, true).c_str(),
                            DateTimeWords(recording.lastMs, true).c_str(), TimeSourceName(recording.timeSource));
        }
    } else {
        // It needs a name, unlike the one used for planning, because the callback prints through
        // it: each finished output's line goes through Say while the progress line is running.
        LiveLine live(console::OutputIsTerminal());
        live.Run(
            [&] {
                RunJoin(plan, join, stop, [&](size_t index) {
                    const JoinedOutput& output = plan.outputs[index];
                    // Called one output at a time by RunJoin, when the output at this index has
                    // its final state. Joined outputs are told on standard output and the others
                    // on standard error, so the two can be redirected apart.
                    live.Say(output.written ? stdout : stderr, JoinedLine(plan, index, join));
                });
            },
            [&] { return JoinProgress(plan); });
    }
    console::CleanedUp();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Written after interrupted and failed runs too, so the report tells what became of each
    // output. A report that cannot be written does not hide the totals below; it only turns the
    // exit code into 1.
    const bool reported = join.json.empty() || WriteText(join.json, JoinReport(plan, join, seconds), "report");
    size_t failed = 0, interrupted = 0, incomplete = 0;
    for (const JoinedOutput& output : plan.outputs) {
        // With --probe nothing is written by design, so unwritten outputs count as planned, not as
        // failed or interrupted.
        const bool unwritten = !join.probeOnly && !output.written;
        interrupted += unwritten && output.failure == Failure::Stopped;
        failed += unwritten && output.failure != Failure::Stopped;
        // An incomplete output is counted among the joined ones too. Three outputs written, one of
        // them short, print "3 joined, 0 failed, 1 incomplete", and the exit code is 1.
        incomplete += output.written && !output.reason.empty();  // written, but short of what it was given
    }
    std::printf("%zu %s, %zu failed%s%s, %zu recordings left out in %.1f s\n", plan.outputs.size() - failed - interrupted,
                join.probeOnly ? "planned" : "joined", failed,
                incomplete > 0 ? (", " + std::to_string(incomplete) + " incomplete").c_str() : "",
                interrupted > 0 ? (", " + std::to_string(interrupted) + " interrupted").c_str() : "", plan.leftOut.size(),
                seconds);
    // Tested before the failures, so an interrupted run returns 130 even when some outputs had
    // failed by then.
    if (stop) {
        std::fprintf(stderr, "ktr2avi: interrupted; the unfinished files were removed\n");
        return kInterrupted;
    }
    return failed > 0 || incomplete > 0 || !plan.leftOut.empty() || !reported ? kFailed : 0;
}

// An option that would do nothing where it stands is refused, not ignored.
bool OptionsFit(const Options& options) {
    // Each check overwrites the one before, so when several apply the last is the one told:
    // --skip-existing with both --join and --probe gets the --probe message. --verify and
    // --merge-reports runs never come here, as Run handles them first.
    const char* problem = nullptr;
    if (!options.copiedTo.empty() && options.verify.empty()) problem = "--copied-to goes with --verify";
    if (options.hash && options.json.empty()) problem = "--hash goes with --json: the digests are written to the report";
    if (options.skipExisting && options.join) problem = "--skip-existing does not go with --join: a join writes new outputs";
    if (options.skipExisting && options.probe) problem = "--skip-existing does not go with --probe, which writes nothing";
    if (options.overwrite && options.probe) problem = "--overwrite does not go with --probe, which writes nothing";
    if (!options.clockOffset.empty() && !options.join && !options.timeTrack && options.timeline.empty())
        problem = "--clock-offset goes with --join, --time-track or --timeline: it moves the time of day they read";
    if (problem == nullptr) return true;
    std::fprintf(stderr, "ktr2avi: %s\n", problem);
    return false;
}

// Why nothing was found to convert, for the line that says so.
std::string WhyNoRecordings(const Options& options) {
    // With -r the subfolders were searched already, so the hint to use it would be wrong.
    if (options.recursive) return "no recordings (*.ktr) in the sources or their subfolders";
    for (const std::string& source : options.sources) {
        std::vector<fs::Entry> entries;
        // A source that cannot be listed as a folder, such as a plain file, is passed over. The
        // first source with a subfolder is the one named in the hint. Sources read through
        // --files-from are not looked at and get the general line at the end.
        if (!fs::List(source, entries)) continue;
        for (const fs::Entry& entry : entries)
            if (entry.folder) return "no recordings (*.ktr) in " + source + "; its subfolders are searched with -r";
    }
    return "no recordings (*.ktr) in the sources";
}

// The batch's totals and report; its exit code.
int Summarise(const Options& options, const Batch& batch, double seconds, const std::atomic<bool>& stop,
              const std::string& shard) {
    size_t converted = 0, skipped = 0, failed = 0, notStarted = 0, interrupted = 0;
    for (size_t i = 0; i < batch.Recordings().size(); ++i) {
        const Result::Outcome outcome = batch.ResultOf(i).outcome;
        // A probed recording counts as done, just like a converted one; the totals line then says
        // "read" instead of "converted". Each comparison adds 0 or 1.
        converted += outcome == Result::Outcome::Converted || outcome == Result::Outcome::Probed;
        skipped += outcome == Result::Outcome::Skipped;
        failed += outcome == Result::Outcome::Failed;
        // A recording still waiting after the run was never begun. It is kept apart from the
        // failures in the text but makes the exit code 1 as well, since part of the work is
        // undone.
        notStarted += outcome == Result::Outcome::Waiting;
        interrupted += outcome == Result::Outcome::Interrupted;
    }
    if (!batch.Halted().empty())
        std::fprintf(stderr, "ktr2avi: stopped: %s; %zu recording%s not started\n", batch.Halted().c_str(), notStarted,
                     notStarted == 1 ? "" : "s");
    const bool reported = options.json.empty() || WriteText(options.json, JsonReport(batch, seconds, shard), "report");
    std::printf("%zu %s, %zu skipped, %zu failed%s in %.1f s\n", converted, options.probe ? "read" : "converted", skipped,
                failed, interrupted > 0 ? (", " + std::to_string(interrupted) + " interrupted").c_str() : "", seconds);
    // An interrupt takes precedence over failures and over a report that could not be written. The
    // report and the totals are already out at this point.
    if (stop) {
        std::fprintf(stderr, "ktr2avi: interrupted; the unfinished files were removed\n");
        return kInterrupted;
    }
    return failed > 0 || notStarted > 0 || !reported ? kFailed : 0;
}

// What every mode shares once the options are read: the settings of a join
// (the shard, framing, window and clock), the recordings, the jobs.
struct Work {
    // Filled even when nothing is joined: ConvertBatch takes its shard, framing and clock offset
    // from here, so these options are parsed in one place for both modes.
    JoinOptions join;
    Sources sources;
    std::vector<Recording> recordings;
    int jobs = 1;
};

// The options into the work to do; an exit code (other than -1) when there is none.
int ReadWork(const Options& options, Work& work) {
    // The options are checked before the sources are searched, and the sources before the report
    // is tried, so a mistyped option is told at once and not after a long walk through folders.
    if (!OptionsFit(options)) return kUsage;
    if (!options.shard.empty() && !ParseShard(options.shard, work.join.shard)) {
        std::fprintf(stderr, "ktr2avi: --shard takes K/N with 0 <= K < N, not %s\n", options.shard.c_str());
        return kUsage;
    }
    if (!ChooseFraming(options.framing, work.join.framing)) {
        std::fprintf(stderr, "ktr2avi: --framing takes probe, learn, none or one of %s, not %s\n", KnownFramingNames().c_str(),
                     options.framing.c_str());
        return kUsage;
    }
    if (!ReadJoinTimes(options, work.join)) return kUsage;
    Sources& sources = work.sources;
    sources.named = options.sources;
    sources.recursive = options.recursive;
    sources.outputFolder = options.output;
    // The result is used without a test because the name is either the default or one the parser
    // checked against the same table.
    sources.extension = FindOutputFormat(options.format)->extension;
    std::string problem;
    if (sources.named.empty() && options.filesFrom.empty()) {
        std::fprintf(stderr, "ktr2avi: name a recording or a folder, or a list with --files-from\n");
        return kUsage;
    }
    // The list adds to the sources named on the command line and does not replace them, so either
    // alone is enough and both may be given.
    if (!options.filesFrom.empty() && !ReadFileList(options.filesFrom, options.nulSeparated, sources.listed, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    if (!FindRecordings(sources, work.recordings, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    if (work.recordings.empty()) {
        std::fprintf(stderr, "ktr2avi: nothing to do: %s\n", WhyNoRecordings(options).c_str());
        return kFailed;
    }
    // Tried last, when there is work to do, but before any of it starts: a long conversion should
    // not end with a report that has nowhere to go.
    if ((!options.json.empty() && !CanWrite(options.json, "report")) ||
        (!options.timeline.empty() && !CanWrite(options.timeline, "page")))
        return kFailed;
    // The standard library may return 0 when it cannot tell the number of cores; one job is used
    // then.
    const unsigned cores = std::thread::hardware_concurrency();
    work.jobs = options.jobs > 0 ? options.jobs : (cores > 0 ? static_cast<int>(cores) : 1);
    // Means "go on". It cannot be mistaken for a result because the exit codes used here are 0, 1,
    // 2 and 130.
    return -1;
}

// The batch: every recording of this shard to its own output.
int ConvertBatch(const Options& options, Work& work) {
    std::string problem;
    std::vector<std::string> notes;
    // Given the whole list, before the shard is taken below, so recordings that would share an
    // output are seen together even when they fall to different workers. A probe writes no outputs
    // and skips this.
    if (!options.probe && !PartSharedOutputs(work.sources, work.recordings, problem, notes)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    for (const std::string& note : notes) std::fprintf(stderr, "ktr2avi: %s\n", note.c_str());
    // The shard is decided by the relative path. The recordings are moved, so work.recordings must
    // not be used after this loop; from here on the batch owns them and is asked for them.
    std::vector<Recording> recordings;
    for (Recording& recording : work.recordings)
        if (InShard(recording.relative, work.join.shard)) recordings.push_back(std::move(recording));
    static std::atomic<bool> stop{false};
    console::CatchInterrupts(stop);
    BatchOptions batchOptions;
    batchOptions.jobs = work.jobs;
    batchOptions.skipExisting = options.skipExisting;
    batchOptions.overwrite = options.overwrite;
    batchOptions.probeOnly = options.probe;
    batchOptions.output = FindOutputFormat(options.format);
    batchOptions.hash = options.hash;
    batchOptions.timeTrack = options.timeTrack;
    batchOptions.clockOffsetMs = work.join.clockOffsetMs;
    batchOptions.framing = work.join.framing;
    batchOptions.arguments = options.arguments;
    Batch batch(std::move(recordings), batchOptions, stop);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Atomic because the callback counts it up while the live line reads it from its own callback.
    std::atomic<size_t> finished{0};
    LiveLine live(console::OutputIsTerminal());
    live.Run(
        [&] {
            batch.Run([&](size_t index) {
                ++finished;
                const Result& result = batch.ResultOf(index);
                if (result.outcome == Result::Outcome::Interrupted && index != 0 && result.seconds == 0) return;
                if (result.outcome == Result::Outcome::Waiting) return;  // not started: the run stopped before it
                live.Say(result.outcome == Result::Outcome::Failed ? stderr : stdout,
                         FinishedLine(batch.Recordings()[index], result));
            });
        },
        [&] { return batch.Now(finished); });
    console::CleanedUp();
    return Summarise(options, batch, elapsed(), stop, options.shard.empty() ? "" : ShardName(work.join.shard));
}

int Run(const Options& options) {
    // The order decides which mode wins when several are asked for: verify, merge, then join or
    // timeline, and the batch last. The first two return before ReadWork, so they need no
    // recordings.
    if (!options.verify.empty()) return Verify(options);
    // The place for the merged report is tried before the reports are read, and a refusal there
    // ends the run with 1.
    if (!options.mergeInto.empty()) return CanWrite(options.mergeInto, "report") ? Merge(options) : kFailed;
    Work work;
    const int refused = ReadWork(options, work);
    if (refused != -1) return refused;
    // --timeline alone also goes through Join, which stops after the page when --join is absent.
    if (options.join || !options.timeline.empty()) return Join(options, work.recordings, work.join, work.jobs);  // shards by channel
    return ConvertBatch(options, work);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts KTR recordings (bare H.264 / H.265 streams, MPEG program and transport streams, "
                 "recorders' own framings) into AVI, MP4 or Matroska files, as Reelport does, on every core.",
                 "ktr2avi"};
    // Has to be declared before the options are added and outlive the parse: the parser keeps
    // references to these members and writes into them.
    Options options;
    app.add_option("SOURCE", options.sources,
                   "a recording, or a folder of *.ktr recordings (with --merge-reports: the reports to merge)");
    app.add_option("--files-from", options.filesFrom,
                   "also the recordings (or folders) listed in this file, one a line; - for standard input");
    app.add_flag("-0,--null", options.nulSeparated, "the list's paths are separated by NUL bytes (find -print0)");
    app.add_option("--shard", options.shard,
                   "K/N: only the recordings whose path falls to shard K of N (0 <= K < N), for N workers that "
                   "share the sources");
    app.add_option("--merge-reports", options.mergeInto,
                   "write one report of the --json reports named as SOURCE (several workers' shards) to this file");
    app.add_option("--verify", options.verify,
                   "check a --hash report after a copy: hash every recording and output it names again, and "
                   "the pictures' digest of each recording; says what matches, differs or is missing (exit 1 "
                   "on any difference)");
    app.add_option("--copied-to", options.copiedTo,
                   "with --verify: the folder the files were copied to (the report's paths are read below it)");
    app.add_option("-o,--output", options.output, "where the converted files go (default: beside each recording)");
    app.add_option("-j,--jobs", options.jobs, "conversions at once (default: the number of cores)")
        ->check(CLI::Range(1, 256));
    app.add_flag("-r,--recursive", options.recursive, "also the recordings in the folders' subfolders");
    app.add_flag("--skip-existing", options.skipExisting,
                 "leave a recording whose output is already there, made from it, and newer");
    app.add_flag("--overwrite", options.overwrite,
                 "replace an output that is already there although another recording (or another tool) made it");
    app.add_option("--json", options.json, "write a report of every recording to this file");
    app.add_flag("--probe", options.probe, "convert nothing: say what each recording holds");
    // The help text and the check both come from the table of formats, so they cannot disagree.
    // The check runs during the parse, and a wrong name ends the run there with exit code 2.
    app.add_option("-f,--format", options.format,
                   "the container to write: " + FormatsInWords())
        ->check(CLI::IsMember(FormatNames()));
    app.add_flag("--join", options.join,
                 "join each channel's recordings into one output on their timeline, gaps kept as time: the "
                 "recordings in a folder whose names differ only in their date and time are one channel; the "
                 "outputs go to -o, named after the channel and their first picture's time. Example, channel 3 "
                 "from 22:10 to 22:25 as one MP4: ktr2avi --join -f mp4 --from \"2023-11-14 22:10:00\" --to "
                 "\"2023-11-14 22:25:00\" -o out recordings/ch03_*.ktr");
    app.add_option("--from", options.from, "with --join: write only from this time of day on, \"YYYY-MM-DD HH:MM:SS\"");
    app.add_option("--to", options.to, "with --join: and only before this one");
    app.add_option("--clock-offset", options.clockOffset,
                   "move every recording's time by this many seconds (-5 for a recorder 5 s fast), for --join and "
                   "--time-track");
    app.add_flag("--hash", options.hash,
                 "with --json: the SHA-256 of every recording as read and every output as written, and "
                 "pictures_sha256, a digest of the pictures' coded slices that no container changes "
                 "(ktr2avi-pictures-digest, installed beside ktr2avi, recomputes it from any output or recording "
                 "with ffmpeg and Python alone)");
    app.add_flag("--time-track", options.timeTrack,
                 "the time of day on screen, one cue a second: a subtitle track in MKV, a timed-text track in MP4, "
                 "NAME.srt beside an AVI (the pictures are never touched)");
    app.add_option("--timeline", options.timeline,
                   "write the recordings at a glance to this HTML page (a row per channel, a bar per recording, "
                   "the gaps), reading only each recording's start and end; converts nothing without --join");
    app.add_option("--framing", options.framing,
                   "how a recorder's own framing is read: probe (the default: a known framing, else what the "
                   "learner finds), learn (the learner alone), none (read as a bare stream or MPEG container), or "
                   "a known framing by name: " + KnownFramingNames());
    app.set_version_flag("-V,--version", "ktr2avi " REELPORT_VERSION_TEXT);
    // The whole command line with the program's name first, copied before the parse so that the
    // report can show the command as it was given.
    options.arguments.assign(argv, argv + argc);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The library reports --help and --version as parse errors too. exit prints the text and
        // returns 0 for those and other numbers for real errors, which are all turned into this
        // program's single usage code.
        const int code = app.exit(error);
        return code == 0 ? 0 : kUsage;
    }
    return Run(options);
}
