// What the command-line converter says: a line per finished recording (and,
// on a terminal, one live progress line under them), what --probe found, and
// the JSON report of every recording for scripts.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ktr2avi/Batch.h"

// "converted a.ktr -> a.avi: 250 pictures, 10.0 s, 1.2 MB in 0.31 s", "failed b.ktr: the disk is full".
std::string FinishedLine(const Recording& recording, const Result& result);
// "a.ktr: program stream, H.264 1280x720 at 25 fps, 10.0 s (250 pictures), sound: AAC 48000 Hz stereo".
std::string ProbeLine(const Recording& recording, const Result& result);
// The report of every recording as JSON text, with the totals of each
// outcome, and the shard ("K/N") when the batch was one.
std::string JsonReport(const Batch& batch, double seconds, const std::string& shard = "");
// Several workers' reports as one: every recording (sorted by source), the
// totals over all, every failure with its reason, the shards it covers.
// False with `problem` set when a report cannot be read.
bool MergeReports(const std::vector<std::string>& inputs, std::string& merged, std::string& problem);
