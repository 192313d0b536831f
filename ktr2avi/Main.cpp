// ktr2avi: the window's conversion from a terminal. Converts the recordings
// named on the command line (files, or folders of *.ktr files) on every core,
// says why a recording failed, and exits 0 when every recording converted or
// was skipped, 1 when any failed, 2 for a usage error, 130 when interrupted.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "ktr2avi/Batch.h"
#include "ktr2avi/Console.h"
#include "ktr2avi/FileList.h"
#include "ktr2avi/Recordings.h"
#include "ktr2avi/Report.h"
#include "ktr2avi/Shards.h"
#include "version.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;

struct Options {
    std::vector<std::string> sources;
    std::string filesFrom;
    bool nulSeparated = false;
    std::string shard;
    std::string mergeInto;
    std::string output;
    int jobs = 0;
    bool recursive = false;
    bool skipExisting = false;
    bool probe = false;
    std::string json;
    std::string format = DefaultOutputFormat().name;
};

// "avi (the default), mp4 (plays in browsers and phones) or mkv", from the table of formats.
std::string FormatsInWords() {
    const std::vector<OutputFormat>& formats = OutputFormats();
    std::string words;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) words += i + 1 == formats.size() ? " or " : ", ";
        words += formats[i].name;
        const std::string note = i == 0 ? "the default" : formats[i].note;
        if (!note.empty()) words += " (" + note + ")";
    }
    return words;
}

std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const OutputFormat& format : OutputFormats()) names.push_back(format.name);
    return names;
}

int Merge(const Options& options) {
    std::string merged, problem;
    if (!MergeReports(options.sources, merged, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    std::ofstream report(options.mergeInto, std::ios::binary);
    report << merged;
    if (!report) {
        std::fprintf(stderr, "ktr2avi: cannot write the report %s\n", options.mergeInto.c_str());
        return kFailed;
    }
    return 0;
}

int Run(const Options& options) {
    if (!options.mergeInto.empty()) return Merge(options);
    Shard shard;
    if (!options.shard.empty() && !ParseShard(options.shard, shard)) {
        std::fprintf(stderr, "ktr2avi: --shard takes K/N with 0 <= K < N, not %s\n", options.shard.c_str());
        return kUsage;
    }
    Sources sources;
    sources.named = options.sources;
    sources.recursive = options.recursive;
    sources.outputFolder = options.output;
    sources.extension = FindOutputFormat(options.format)->extension;
    std::string problem;
    if (sources.named.empty() && options.filesFrom.empty()) {
        std::fprintf(stderr, "ktr2avi: name a recording or a folder, or a list with --files-from\n");
        return kUsage;
    }
    if (!options.filesFrom.empty() && !ReadFileList(options.filesFrom, options.nulSeparated, sources.listed, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    std::vector<Recording> all, recordings;
    if (!FindRecordings(sources, all, problem)) {
        std::fprintf(stderr, "ktr2avi: %s\n", problem.c_str());
        return kUsage;
    }
    for (Recording& recording : all)
        if (InShard(recording.relative, shard)) recordings.push_back(std::move(recording));
    static std::atomic<bool> stop{false};
    console::CatchInterrupts(stop);
    BatchOptions batchOptions;
    const unsigned cores = std::thread::hardware_concurrency();
    batchOptions.jobs = options.jobs > 0 ? options.jobs : (cores > 0 ? static_cast<int>(cores) : 1);
    batchOptions.skipExisting = options.skipExisting;
    batchOptions.probeOnly = options.probe;
    batchOptions.output = FindOutputFormat(options.format);
    Batch batch(std::move(recordings), batchOptions, stop);

    const bool terminal = console::OutputIsTerminal();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::atomic<size_t> finished{0};
    std::mutex printing;
    std::string shown;  // the live line on the terminal, if any
    auto clearLive = [&] {
        if (!shown.empty()) std::printf("\r%*s\r", static_cast<int>(shown.size()), "");
        shown.clear();
    };
    std::thread worker([&] {
        batch.Run([&](size_t index) {
            std::lock_guard<std::mutex> guard(printing);
            ++finished;
            const Result& result = batch.ResultOf(index);
            if (result.outcome == Result::Outcome::Interrupted && index != 0 && result.seconds == 0) return;
            clearLive();
            const std::string line = FinishedLine(batch.Recordings()[index], result);
            std::fprintf(result.outcome == Result::Outcome::Failed ? stderr : stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        });
    });
    while (finished < batch.Recordings().size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(terminal ? 200 : 50));
        if (!terminal) continue;
        std::lock_guard<std::mutex> guard(printing);
        const std::string line = ProgressLine(batch, finished, elapsed(), console::Width() - 1);
        std::printf("\r%s%*s", line.c_str(), shown.size() > line.size() ? static_cast<int>(shown.size() - line.size()) : 0, "");
        std::fflush(stdout);
        shown = line;
    }
    worker.join();
    console::CleanedUp();
    {
        std::lock_guard<std::mutex> guard(printing);
        clearLive();
    }

    size_t converted = 0, skipped = 0, failed = 0;
    for (size_t i = 0; i < batch.Recordings().size(); ++i) {
        const Result::Outcome outcome = batch.ResultOf(i).outcome;
        converted += outcome == Result::Outcome::Converted || outcome == Result::Outcome::Probed;
        skipped += outcome == Result::Outcome::Skipped;
        failed += outcome == Result::Outcome::Failed;
    }
    if (!options.json.empty()) {
        std::ofstream report(options.json, std::ios::binary);
        report << JsonReport(batch, elapsed(), options.shard.empty() ? "" : ShardName(shard));
        if (!report) std::fprintf(stderr, "ktr2avi: cannot write the report %s\n", options.json.c_str());
    }
    std::printf("%zu %s, %zu skipped, %zu failed in %.1f s\n", converted, options.probe ? "read" : "converted", skipped,
                failed, elapsed());
    if (stop) {
        std::fprintf(stderr, "ktr2avi: interrupted; the unfinished files were removed\n");
        return kInterrupted;
    }
    return failed > 0 ? kFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts KTR recordings (bare H.264 / H.265 streams, MPEG program and transport streams, "
                 "recorders' own framings) into AVI files, as Reelport does, on every core.",
                 "ktr2avi"};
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
    app.add_option("-o,--output", options.output, "where the converted files go (default: beside each recording)");
    app.add_option("-j,--jobs", options.jobs, "conversions at once (default: the number of cores)")
        ->check(CLI::Range(1, 256));
    app.add_flag("-r,--recursive", options.recursive, "also the recordings in the folders' subfolders");
    app.add_flag("--skip-existing", options.skipExisting, "leave a recording whose AVI is already there and newer");
    app.add_option("--json", options.json, "write a report of every recording to this file");
    app.add_flag("--probe", options.probe, "convert nothing: say what each recording holds");
    app.add_option("-f,--format", options.format,
                   "the container to write: " + FormatsInWords())
        ->check(CLI::IsMember(FormatNames()));
    app.set_version_flag("-V,--version", "ktr2avi " REELPORT_VERSION_TEXT);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kUsage;
    }
    return Run(options);
}
