// The words a user reads for each way a conversion can fail, one wording
// for a batch's recordings and a join's outputs.
#pragma once

#include <cstdint>
#include <string>

#include "transcoda/pipeline/Pipeline.h"

// `bytesWritten`: how much of the output was written (none: the folder
// refused it); `joined`: the output of several recordings.
std::string FailureWords(Failure failure, uint64_t bytesWritten, bool joined = false);
// Why a recording the probe did not take cannot be converted or joined.
std::string UnreadableWords(const ProbeResult& probe);
// Why an output's time of day beside it (its .srt) is missing.
std::string SubtitlesFailedWords();
// Why a recording or join was not written over an output already there
// that something else made.
std::string AlreadyThereWords(const std::string& kind);
// Why an output that was written lacks pictures it was given ("" when it
// has them all): "951 of 1000 pictures written: ...".
std::string NotAllWrittenWords(const ConversionOutcome& outcome);
