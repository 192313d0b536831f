/*
 * Puts the results of a batch into words for the console and into JSON for a report, and merges
 * the reports of several workers into one. FinishedLine and ProbeLine each give one line for a
 * recording, while JsonReport writes the whole batch. MergeReports reads such reports back,
 * rewrites their paths, sorts the recordings and counts them afresh. The small helpers at the top
 * keep rate and duration the same in lines and reports, and Totals serves both new and merged
 * reports.
 */
#include "ktr2avi/Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "ktr2avi/Console.h"
#include "ktr2avi/Formatted.h"
#include "ktr2avi/FileSystem.h"
#include "ktr2avi/ReportEntries.h"

namespace {

// Pictures per second as a fraction, such as 30000 / 1001 for 29.97. The cast keeps the division
// from being a whole-number one, and the scale must not be zero.
double Rate(const RecordingFormat& format) {
    return static_cast<double>(format.video.PlayedRate()) / format.video.PlayedScale();
}

// Counts the gap slots too, so it is the length of the played video: 1500 pictures at 25 per
// second last 60 s even if 50 of them are gaps.
double Duration(const Result& result) { return static_cast<double>(result.conversion.pictures) / Rate(result.format); }

std::string Megabytes(uint64_t bytes) { return Formatted("%.1f MB", static_cast<double>(bytes) / 1048576.0); }

// "; cameras 2 and 3 -> A_ch2.avi, A_ch3.avi" for a file of several cameras.
std::string OtherCameras(const Result& result) {
    std::string words;
    for (const std::string& output : result.cameraOutputs) words += (words.empty() ? "; other cameras -> " : ", ") + output;
    return words;
}

// "with 50 pictures (2.0 s) missing where its timestamps jump, " for a recording that lost some.
std::string Missing(const Result& result) {
    // The text ends in a comma and a space because FinishedLine sets it right before the size;
    // with no gaps it vanishes without leaving a stray comma.
    const uint64_t missing = result.conversion.gapSlots;
    if (missing == 0) return "";
    return "with " + std::to_string(missing) + (missing == 1 ? " picture" : " pictures") +
           Formatted(" (%.1f s) missing where its timestamps jump, ", static_cast<double>(missing) / Rate(result.format));
}

}  // namespace

std::string FinishedLine(const Recording& recording, const Result& result) {
    switch (result.outcome) {
        case Result::Outcome::Converted:
            return "converted " + recording.source + " -> " + recording.output + ": " +
                   std::to_string(result.conversion.pictures - result.conversion.gapSlots) + " pictures, " + Formatted("%.1f s, ", Duration(result)) +
                   Missing(result) +
                   Megabytes(result.conversion.bytes) + Formatted(" in %.2f s", result.seconds) +
                   (result.soundLeftOut.empty() ? "" : "; " + result.soundLeftOut) + OtherCameras(result);
        case Result::Outcome::Probed: return ProbeLine(recording, result);
        // Outcomes without figures of their own give the reason instead.
        default: return std::string(OutcomeName(result.outcome)) + " " + recording.source + ": " + result.reason;
    }
}

// Unlike FinishedLine, this prints the picture count as it stands, without taking gap slots off.
// The later parts bring their own separator and are added only when there is something to say.
std::string ProbeLine(const Recording& recording, const Result& result) {
    const RecordingFormat& f = result.format;
    return recording.source + ": " + ContainerName(f) + ", " + VideoCodecName(f) + " " + std::to_string(f.video.width) +
           "x" + std::to_string(f.video.height) + Formatted(" at %g fps, %.1f s (", Rate(f), Duration(result)) +
           std::to_string(result.conversion.pictures) + " pictures), sound: " + SoundName(f) +
           (f.soundNotTaken.empty() ? "" : " (" + f.soundNotTaken + ")") +
           (f.recordedAt != 0 ? "; recorded " + RecordedAtWords(f) : "") + (f.rateWords.empty() ? "" : "; " + f.rateWords) +
           (result.estimated ? "; its length from its first and last timestamps" : "") +
           (f.cameras.size() > 1 ? "; " + std::to_string(f.cameras.size()) + " cameras, the first converted to the output's name" : "");
}

namespace {

// The totals of a report's recordings, by outcome.
nlohmann::json Totals(const nlohmann::json& recordings) {
    // Works on the JSON entries instead of on Result objects, so that entries read back from other
    // reports can be counted in the same way.
    nlohmann::json totals = {{"recordings", recordings.size()}};
    // Setting the zeros first makes an outcome that never occurred show as 0, and it gives the
    // loop below its list of known names. An entry with an unknown outcome still counts under
    // "recordings" and in the bytes.
    for (const char* outcome : {"converted", "probed", "skipped", "failed", "interrupted"}) totals[outcome] = 0;
    uint64_t bytes = 0;
    for (const nlohmann::json& entry : recordings) {
        const std::string outcome = entry.value("outcome", "");
        if (totals.contains(outcome)) totals[outcome] = totals[outcome].get<uint64_t>() + 1;
        bytes += entry.value("source_bytes", uint64_t(0));
    }
    totals["source_bytes"] = bytes;
    return totals;
}

}  // namespace


namespace {

// Bytes that are not valid UTF-8 are replaced instead of making the dump throw, so one odd name
// cannot cost the whole report.
std::string Dump(const nlohmann::json& report) {
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JsonReport(const Batch& batch, double seconds, const std::string& shard) {
    nlohmann::json recordings = nlohmann::json::array();
    for (size_t i = 0; i < batch.Recordings().size(); ++i) {
        const Recording& recording = batch.Recordings()[i];
        const Result& result = batch.ResultOf(i);
        // These fields, with the two paths below, stand in every entry whatever its outcome. The
        // ones after them appear only when they apply, so a reader has to test for their presence.
        nlohmann::json entry = {
            {"outcome", OutcomeName(result.outcome)},
            {"reason", result.reason},
            {"source_bytes", recording.size},
            {"seconds", result.seconds},
        };
        PutPath(entry, "source", recording.source);
        PutPath(entry, "output", recording.output);
        // The format is written only once the recording has been probed; otherwise the keys are
        // absent instead of holding defaults.
        if (result.probed) {
            const RecordingFormat& f = result.format;
            entry["container"] = ContainerName(f);
            entry["video"] = {{"codec", VideoCodecName(f)},
                              {"width", f.video.width},
                              {"height", f.video.height},
                              {"frame_rate", Rate(f)}};
            entry["sound"] = SoundName(f);
            if (f.recordedAt != 0) entry["recorded"] = RecordedAtWords(f);
            if (!f.rateWords.empty()) entry["frame_rate_note"] = f.rateWords;
            if (f.cameras.size() > 1) entry["cameras"] = f.cameras.size();
        }
        if (!result.soundLeftOut.empty()) entry["sound_left_out"] = result.soundLeftOut;
        if (!result.cameraOutputs.empty()) {
            entry["camera_outputs"] = nlohmann::json::array();
            for (const std::string& output : result.cameraOutputs) entry["camera_outputs"].push_back(PathText(output));
        }
        if (!result.sourceSha256.empty()) entry["sha256"] = result.sourceSha256;
        if (!result.outputSha256.empty()) entry["output_sha256"] = result.outputSha256;
        if (!result.picturesSha256.empty()) entry["pictures_sha256"] = result.picturesSha256;
        // Pictures over the bound bring in the figures for other outcomes as well, so that a
        // report shows how far such a recording got.
        if (result.outcome == Result::Outcome::Converted || result.outcome == Result::Outcome::Probed ||
            result.conversion.overBound > 0) {
            if (result.conversion.overBound > 0) entry["pictures_not_written"] = result.conversion.overBound;
            // Same split as in the finished line: 1500 pictures with 50 gap slots give 1450 here
            // and 50 under "gap_slots", while "duration" covers all 1500.
            entry["pictures"] = result.conversion.pictures - result.conversion.gapSlots;
            if (result.conversion.gapSlots > 0) {
                // Damage, or a recorder's pause: what its own timestamps say it lacks.
                entry["gap_slots"] = result.conversion.gapSlots;
                entry["missing"] = {{"pictures", result.conversion.gapSlots},
                                    {"seconds", static_cast<double>(result.conversion.gapSlots) / Rate(result.format)}};
            }
            entry["duration"] = Duration(result);
            if (result.estimated) entry["duration_estimated"] = true;
            entry["bytes"] = result.conversion.bytes;
        }
        recordings.push_back(entry);
    }
    nlohmann::json report = {{"tool", ToolEntry(batch.Options().arguments)},
                             {"seconds", seconds},
                             {"format", batch.Options().output->name},
                             {"framing", FramingChoiceName(batch.Options().framing)},
                             {"totals", Totals(recordings)},
                             {"recordings", recordings}};
    // The key is left out for a run that is not a shard, and MergeReports collects it only where
    // it is present.
    if (!shard.empty()) report["shard"] = shard;
    return Dump(report);
}

// Nothing is merged by halves: the first input that cannot be used ends the call with `problem`
// set, and `merged` is assigned only at the very end. Entries are not compared with each other, so
// a recording found in two reports is listed and counted twice.
bool MergeReports(const std::vector<std::string>& inputs, std::string& merged, std::string& problem) {
    nlohmann::json recordings = nlohmann::json::array();
    nlohmann::json shards = nlohmann::json::array();
    nlohmann::json kept = nlohmann::json::object();  // what every worker read with: the format and framing
    double longest = 0, total = 0;
    for (const std::string& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        // With exceptions turned off, bad JSON comes back as a discarded value, which the test
        // below handles together with a file that did not open.
        nlohmann::json report = nlohmann::json::parse(file, nullptr, false);
        if (!file.is_open() || report.is_discarded() || !report.contains("recordings") || !report["recordings"].is_array()) {
            problem = "not a ktr2avi report: " + input;
            return false;
        }
        // Each worker's relative paths lead from where it ran: the merged report's from the root.
        const std::string ranIn = WorkingFolderOf(report);
        for (nlohmann::json& entry : report["recordings"]) {
            for (const char* key : {"source", "output"}) {
                // A report that does not tell its working folder keeps its paths as they are.
                if (ranIn.empty() || !entry.is_object() || !entry.contains(key)) continue;
                // Must happen before the sort below, which orders by the rewritten source.
                PutPath(entry, key, fs::From(ranIn, PathOf(entry, key)));
            }
            // Moving empties the entry inside this report, but the keys read from it afterwards
            // lie outside its recordings.
            recordings.push_back(std::move(entry));
        }
        // The first report that has the key decides; a different value in a later one is not
        // noticed.
        for (const char* key : {"format", "framing"})
            if (report.contains(key) && !kept.contains(key)) kept[key] = report[key];
        if (report.contains("shard")) shards.push_back(report["shard"]);
        const double seconds = report.value("seconds", 0.0);
        // Workers may run side by side, so both figures are kept: runs of 100, 80 and 120 s give
        // "seconds" 120 and "worker_seconds" 300.
        longest = std::max(longest, seconds);
        total += seconds;
    }
    // Sorting by source makes the order independent of how the work was split. Entries with equal
    // sources stay in the order of the inputs.
    std::stable_sort(recordings.begin(), recordings.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        return a.value("source", "") < b.value("source", "");
    });
    nlohmann::json failures = nlohmann::json::array();
    for (const nlohmann::json& entry : recordings) {
        // Failures are copied into a short list of their own and remain among the recordings too.
        if (entry.value("outcome", "") != "failed") continue;
        nlohmann::json failure = {{"source", entry.value("source", "")}, {"reason", entry.value("reason", "")}};
        // The escaped form goes along where the entry has one, so the failure identifies its
        // source as fully as the entry does.
        if (entry.contains("source_escaped")) failure["source_escaped"] = entry["source_escaped"];
        failures.push_back(failure);
    }
    // The totals are counted from the merged entries, not added up from the totals in each input.
    nlohmann::json report = {{"seconds", longest},     {"worker_seconds", total},  {"reports", inputs.size()},
                             {"shards", shards},       {"totals", Totals(recordings)}, {"failures", failures},
                             {"recordings", recordings}};
    // Adds the format and framing at the top level; a key that no input had stays absent.
    report.update(kept);
    merged = Dump(report);
    return true;
}
