/*
 * Gives each recording one turn on a pool of workers and fills in its result slot. A turn checks
 * whether the run has halted or been stopped, then probes, skips or converts the recording, and
 * ends with the caller's callback. Workers write to separate result slots, so these need no lock.
 * What they share is the stop flag, the halt reason under its own mutex, and the atomic
 * percentages that the live line reads while they work. A refused output folder halts the whole
 * run, whereas other failures end only their own recording's turn.
 */
#include "ktr2avi/Batch.h"

#include <chrono>
#include <new>
#include <thread>

#include "ktr2avi/Failures.h"
#include "ktr2avi/SourceMarks.h"
#include "ktr2avi/FileSystem.h"
#include "ktr2avi/TimeOfDay.h"
#include "ktr2avi/Workers.h"
#include "ktr2avi/Sha256.h"
#include "transcoda/pipeline/FileConversion.h"

const char* OutcomeName(Result::Outcome outcome) {
    switch (outcome) {
        case Result::Outcome::Waiting: return "not started";
        case Result::Outcome::Converted: return "converted";
        case Result::Outcome::Probed: return "probed";
        case Result::Outcome::Skipped: return "skipped";
        case Result::Outcome::Failed: return "failed";
        case Result::Outcome::Interrupted: return "interrupted";
    }
    return "";
}

// The initialisers read the member m_recordings, not the parameter, which has been moved from by
// then; this relies on m_recordings being declared first. The stop flag is held by reference and
// must outlive the batch.
Batch::Batch(std::vector<Recording> recordings, BatchOptions options, const std::atomic<bool>& stop)
    : m_recordings(std::move(recordings)),
      m_options(options),
      m_stop(stop),
      m_results(m_recordings.size()),
      m_percent(new std::atomic<int32_t>[m_recordings.size()]) {
    // Set before any worker starts, since Now() tells a waiting recording from one in flight by
    // this value.
    for (size_t i = 0; i < m_recordings.size(); ++i) m_percent[i] = -1;
}

void Batch::Run(const std::function<void(size_t)>& finished) {
    OnWorkers(m_recordings.size(), m_options.jobs < 1 ? 1 : m_options.jobs, [&](size_t index) { Work(index, finished); });
}

// The halt is tested before the stop flag, so recordings left over after a refused folder stay
// "not started" even if the user also stops the run. The callback runs for these too, so it is
// called once for every index that is worked.
void Batch::Work(size_t index, const std::function<void(size_t)>& finished) {
    if (!Halted().empty()) {
        // Left as it was: not started.
    } else if (m_stop) {
        m_results[index].outcome = Result::Outcome::Interrupted;
        m_results[index].reason = FailureWords(Failure::Stopped, 0);
    } else {
        m_percent[index] = 0;
        const auto start = std::chrono::steady_clock::now();
        // An exception ends only this recording's turn: it becomes a failed result, and the worker
        // goes on to the callback as usual.
        try {
            Convert(index);
        } catch (const std::bad_alloc&) {
            m_results[index].outcome = Result::Outcome::Failed;
            m_results[index].reason = "out of memory";
        } catch (...) {
            m_results[index].outcome = Result::Outcome::Failed;
            m_results[index].reason = "an unexpected error";
        }
        m_results[index].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Set whatever the outcome, so that a failed or skipped recording also leaves the
        // in-flight list and counts its full size as done.
        m_percent[index] = 100;
    }
    // The result is complete before the callback sees it. Halted() takes a different mutex, so the
    // callback may call it while this one is held.
    std::lock_guard<std::mutex> guard(m_finishing);
    finished(index);
}

bool Batch::Skippable(const Recording& recording) const {
    bool folder = false;
    uint64_t size = 0;
    int64_t sourceTime = 0, outputTime = 0;
    // The output is examined first, so a missing one settles the matter without touching the
    // source. Equal times count as up to date: an output and a source both stamped 500 are
    // skipped, a source stamped 501 is not.
    return fs::Stat(recording.output, folder, size, outputTime) && !folder &&
           fs::Stat(recording.source, folder, size, sourceTime) && outputTime >= sourceTime;
}

namespace {

// With --hash: the recording as the conversion reads it, and the pictures it keeps.
struct BatchHashes {
    Sha256 source, pictures;

    // The callbacks capture this object's address, so it must stay in place and alive until the
    // conversion that uses these options has ended.
    void Follow(ConversionOptions& options) {
        options.onRead = [this](size_t, const uint8_t* data, size_t size) { source.Add(data, size); };
        options.onSlice = [this](size_t, const uint8_t* unit, size_t size) { pictures.AddUnit(unit, size); };
    }
    void Keep(Result& result, const std::string& output) {
        result.sourceSha256 = source.Hex();
        result.picturesSha256 = pictures.Hex();
        if (!output.empty()) result.outputSha256 = FileSha256(output);
    }
};

}  // namespace

void Batch::Convert(size_t index) {
    const Recording& recording = m_recordings[index];
    Result& result = m_results[index];
    bool isFolder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    if (!fs::Stat(recording.source, isFolder, size, modified) || isFolder) {
        result.outcome = Result::Outcome::Failed;
        result.reason = isFolder ? "a folder, not a recording" : "no such file or folder";
        return;
    }
    const std::string mark = m_options.probeOnly ? std::string() : RecordingMark(recording.source);
    // With overwrite set, an output bearing another mark falls through to conversion and never
    // reaches the skip test below, however new it is. An output with the matching mark needs no
    // overwrite: it is skipped if that is asked for and it is new enough, and converted again
    // otherwise.
    if (!m_options.probeOnly && fs::IsFile(recording.output) && MarkOf(recording.output) != mark) {
        // Not made from this recording: another's of the same name, another tool's, or an older one's.
        if (!m_options.overwrite) {
            result.outcome = Result::Outcome::Failed;
            result.reason = AlreadyThereWords(OutputKind());
            return;
        }
    } else if (m_options.skipExisting && !m_options.probeOnly && Skippable(recording)) {
        Skip(recording, result);
        return;
    }
    ConversionOptions options;
    options.sourceMark = mark;
    options.percent = &m_percent[index];
    options.stop = &m_stop;
    options.output = m_options.output;
    if (m_options.probeOnly) {
        ProbeOnly(recording, options, result);
    } else {
        ConvertToOutput(recording, options, result);
    }
}

void Batch::Skip(const Recording& recording, Result& result) const {
    result.outcome = Result::Outcome::Skipped;
    result.reason = std::string("its ") + OutputKind() + " is already there and newer";
    // No conversion runs here, so both files are read just for their hashes, and the pictures'
    // hash stays empty.
    if (m_options.hash) {
        result.sourceSha256 = FileSha256(recording.source);
        result.outputSha256 = FileSha256(recording.output);
    }
}

void Batch::ProbeOnly(const Recording& recording, ConversionOptions& options, Result& result) const {
    result.probed = ProbeOne(recording, result);
    if (!result.probed) return;
    result.soundLeftOut = SoundLeftOutBy(*m_options.output, result.format);
    // Where the recording carries times, its start and end tell its
    // length; only the hashes need it read whole.
    int64_t afterFirst = 0;
    if (!m_options.hash && result.format.hasFirstPts && LastPictureMs(recording.source, result.format, afterFirst)) {
        const double rate = static_cast<double>(result.format.video.PlayedRate()) / result.format.video.PlayedScale();
        // The added 1 counts the first picture, which the elapsed time leaves out, and the 0.5
        // rounds to nearest. At 25 pictures a second, 10000 ms gives 250 + 1.5 = 251.5, cut to
        // 251.
        result.conversion.pictures = static_cast<uint64_t>(static_cast<double>(afterFirst) * rate / 1000.0 + 1.5);
        result.estimated = true;
        result.outcome = Result::Outcome::Probed;
        return;
    }
    // Read whole, as the conversion reads it, into nothing: the pictures and the duration.
    BatchHashes hashes;
    if (m_options.hash) hashes.Follow(options);
    result.conversion = ConvertRecording(recording.source, fs::NullDevice(), result.format, options);
    result.outcome = result.conversion.Complete() ? Result::Outcome::Probed : Result::Outcome::Failed;
    result.reason = FailureWords(result.conversion.failure, 1);
    // What went to the null device is no output, so its size is not reported.
    result.conversion.bytes = 0;
    if (result.conversion.Complete() && m_options.hash) hashes.Keep(result, "");
}

void Batch::ConvertToOutput(const Recording& recording, ConversionOptions& options, Result& result) {
    // The folder keeps its trailing separator: "out/a.avi" gives "out/". A bare file name gives an
    // empty folder, for which nothing is created.
    const std::string folder = recording.output.substr(0, recording.output.size() - fs::FileName(recording.output).size());
    if (!folder.empty() && !fs::MakeFolders(folder)) {
        // What the recording is still says first why it cannot be converted.
        result.probed = ProbeOne(recording, result);
        if (result.probed) FolderRefused(folder, result);
        return;
    }
    FileConversion conversion;
    const FileConversion::Opened opened = conversion.Open(recording.source, recording.output, m_options.framing);
    // Copied before the outcome of opening is judged, so that a failed result still carries what
    // the probe found.
    result.format = conversion.Probe().format;
    result.probed = conversion.Probe().Recognised();
    if (opened == FileConversion::Opened::OutputNotWritable) {
        FolderRefused(folder, result);
        return;
    }
    if (opened != FileConversion::Opened::Ready) {
        result.outcome = Result::Outcome::Failed;
        result.reason = UnreadableWords(conversion.Probe());
        return;
    }
    if (m_options.timeTrack) {
        // The time of day of the first picture, as --join takes it.
        int64_t afterFirst = 0;
        TimeSource from = TimeSource::WallClock;
        // The second call needs the afterFirst that the first one fills in. If either fails, the
        // time track is dropped for this recording and the conversion goes on without it.
        options.timeTrack = LastPictureMs(recording.source, result.format, afterFirst) &&
                            FirstPictureTime(recording.source, result.format, afterFirst, m_options.clockOffsetMs, from,
                                             options.timeOfDayMs);
    }
    BatchHashes hashes;
    if (m_options.hash) hashes.Follow(options);
    result.conversion = conversion.Run(options);
    if (!result.conversion.Complete()) {
        Unfinished(result.conversion, "", result);
        return;
    }
    // Set before the remaining steps, which may still turn it into a failure or an interruption;
    // the test after the other cameras relies on that.
    result.outcome = Result::Outcome::Converted;
    const std::string notAll = NotAllWrittenWords(result.conversion);
    if (!notAll.empty()) {
        // The file stays, with what it holds; the run says it is short.
        result.outcome = Result::Outcome::Failed;
        result.reason = notAll;
        return;
    }
    result.soundLeftOut = SoundLeftOutBy(*m_options.output, result.format);
    ConvertOtherCameras(recording, options, result);
    if (result.outcome != Result::Outcome::Converted) return;
    if (options.timeTrack && !m_options.output->carriesTimeTrack) {
        // The length comes from the pictures written: 251 at 25 a second last 10.04 seconds.
        const double seconds = static_cast<double>(result.conversion.pictures) * result.format.video.PlayedScale() /
                               result.format.video.PlayedRate();
        if (!WriteSubtitles(recording.output, options.timeOfDayMs, seconds)) {
            result.outcome = Result::Outcome::Failed;
            result.reason = SubtitlesFailedWords();
        }
    }
    if (m_options.hash) hashes.Keep(result, recording.output);
}

std::string Batch::OutputKind() const { return m_options.output->label; }

namespace {

// NAME.EXT of the first camera as NAME_chK.EXT.
std::string CameraOutput(const std::string& output, uint64_t number) {
    const std::string name = fs::FileName(output);
    const size_t dot = name.rfind('.');
    // The dot is sought in the file name alone, so one in a folder's name does no harm:
    // "out.d/cam.avi" with number 2 gives "out.d/cam_ch2.avi". Without an extension the suffix
    // goes at the end.
    const size_t stem = output.size() - (dot == std::string::npos ? 0 : name.size() - dot);
    return output.substr(0, stem) + "_ch" + std::to_string(number) + output.substr(stem);
}

}  // namespace

void Batch::Unfinished(const ConversionOutcome& outcome, const std::string& which, Result& result) const {
    // Once a stop is requested, any incomplete conversion counts as interrupted, even if it
    // reported another failure.
    const bool stopped = m_stop || outcome.failure == Failure::Stopped;
    result.outcome = stopped ? Result::Outcome::Interrupted : Result::Outcome::Failed;
    result.reason = which + FailureWords(stopped ? Failure::Stopped : outcome.failure, outcome.bytes);
}

void Batch::ConvertOtherCameras(const Recording& recording, const ConversionOptions& first, Result& result) {
    ConversionOptions options = first;
    options.onRead = nullptr;  // the hashes are of the recording and the first camera's pictures
    options.onSlice = nullptr;
    // The first camera already went to the main output. The stored numbers start at 0 and the
    // names at 1, so camera 1 is written to the "_ch2" file.
    for (size_t k = 1; k < result.format.cameras.size(); ++k) {
        const uint64_t camera = result.format.cameras[k];
        const std::string output = CameraOutput(recording.output, camera + 1);
        FileConversion conversion;
        const std::string which = "camera " + std::to_string(camera + 1) + " (" + output + "): ";
        if (conversion.Open(recording.source, output, m_options.framing, static_cast<int64_t>(camera)) !=
            FileConversion::Opened::Ready) {
            result.outcome = Result::Outcome::Failed;
            result.reason = which + FailureWords(Failure::WriteFailed, 0);
            return;
        }
        const ConversionOutcome outcome = conversion.Run(options);
        if (!outcome.Complete()) {
            Unfinished(outcome, which, result);
            return;
        }
        // Listed only once complete; if a later camera fails, those before it stay listed.
        result.cameraOutputs.push_back(output);
    }
}

void Batch::FolderRefused(const std::string& folder, Result& result) {
    std::string shown = folder.empty() ? "." : folder;
    // A lone separator is kept, so that the root folder is not shown as an empty name.
    if (shown.size() > 1 && fs::IsSeparator(shown.back())) shown.pop_back();
    const std::string why = fs::WhyNotWritable(folder);
    result.outcome = Result::Outcome::Failed;
    if (why.empty()) {
        // The folder takes files: this output alone could not be made.
        result.reason = FailureWords(Failure::WriteFailed, 1);
        return;
    }
    // Test and assignment share one lock, so just one recording carries the halt reason as its
    // failure. Others refused at the same time go back to waiting.
    std::lock_guard<std::mutex> guard(m_halting);
    if (!m_halted.empty()) {
        result.outcome = Result::Outcome::Waiting;
        return;
    }
    m_halted = "the output folder " + shown + " cannot be written (" + why + ")";
    result.reason = m_halted;
}

std::string Batch::Halted() const {
    std::lock_guard<std::mutex> guard(m_halting);
    return m_halted;
}

bool Batch::ProbeOne(const Recording& recording, Result& result) const {
    const ProbeResult probe = ProbeRecording(recording.source, m_options.framing);
    result.format = probe.format;
    if (!probe.Recognised()) {
        result.outcome = Result::Outcome::Failed;
        result.reason = UnreadableWords(probe);
    }
    return probe.Recognised();
}

Progress Batch::Now(size_t finished) const {
    Progress now;
    now.finished = finished;
    now.total = m_recordings.size();
    for (size_t i = 0; i < m_recordings.size(); ++i) {
        now.totalBytes += m_recordings[i].size;
        // Read once, so that both tests below see the same value while a worker may be changing
        // it.
        const int32_t percent = m_percent[i];
        // Multiplying before dividing keeps small files from counting as nothing: 50 bytes at 30
        // percent give 1500 / 100 = 15, where dividing first would give 0.
        if (percent > 0) now.doneBytes += m_recordings[i].size * static_cast<uint64_t>(percent) / 100;
        if (percent >= 0 && percent < 100) now.inFlight.push_back(fs::FileName(m_recordings[i].source));
    }
    return now;
}
