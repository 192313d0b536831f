/*
 * Maps failure codes and probe results to sentences without touching any state. An empty string
 * means there is nothing to tell, and callers test for that.
 */
#include "ktr2avi/Failures.h"

std::string FailureWords(Failure failure, uint64_t bytesWritten, bool joined) {
    switch (failure) {
        case Failure::None: return "";
        case Failure::ReadFailed: return "the source vanished or could not be read";
        case Failure::NoPictures:
            return joined ? "no picture in its recordings could be used"
                          : "not a recording we can read: no picture in it could be used";
        case Failure::DiskFull: return "the disk is full";
        case Failure::WriteFailed:
            // Zero bytes written points at the folder, more at the output itself, so a caller that
            // got its file open must pass at least 1.
            return bytesWritten == 0 ? "the output folder cannot be written" : "the output could not be written";
        case Failure::Stopped: return "interrupted";
    }
    // Reached only by a value outside the cases above.
    return "failed";
}

std::string UnreadableWords(const ProbeResult& probe) {
    return probe.status == ProbeStatus::NotRecognised ? "not a recording we can read: found " + probe.found
                                                      : FailureWords(Failure::ReadFailed, 0);
}

std::string SubtitlesFailedWords() { return "its time of day's .srt could not be written"; }

std::string AlreadyThereWords(const std::string& kind) {
    return "the " + kind + " of that name is already there, made from another recording or by another tool; "
           "it was left as it is (--overwrite replaces it)";
}

std::string NotAllWrittenWords(const ConversionOutcome& outcome) {
    if (outcome.overBound == 0) return "";
    // `pictures` counts the slots that fill gaps too, so they come off first: 960 pictures with 9
    // gap slots and 49 over the bound read "951 of 1000".
    const uint64_t written = outcome.pictures - outcome.gapSlots;
    return std::to_string(written) + " of " + std::to_string(written + outcome.overBound) +
           " pictures written: the output reached the size its recordings allow it";
}
