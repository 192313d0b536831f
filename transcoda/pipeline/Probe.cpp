#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "transcoda/containers/framings/KnownFramings.h"
#include "transcoda/io/BufferPool.h"
#include "transcoda/io/Files.h"
#include "transcoda/pipeline/Pipeline.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/video/AccessUnits.h"
#include "transcoda/video/ParameterSets.h"
#include "transcoda/video/UnitHeaders.h"
#include "transcoda/video/VideoTiming.h"

namespace {

constexpr uint64_t kProbeLimit = 8u << 20;  // parameter sets must appear this early
constexpr size_t kRateSamples = 120;        // stamped pictures the frame rate is estimated from
constexpr size_t kProbePiece = 256u << 10;  // what a source that needs only its first parameter set is fed at a time

// The container probe's questions about a bare stream, answered by video/.
// The codec is learnt only when a framing is sought (most bare streams
// start with their first unit, and no framing is).
class CodecAwareReader : public BareStreamReader {
public:
    CodecAwareReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Explains(const uint8_t* data, size_t size) override { return AnnexBExplains(data, size); }
    bool MayOpenPicture(const uint8_t* unit, size_t size) override {
        if (!m_codecKnown) m_codec = FirstCodec(m_data, m_size);
        m_codecKnown = true;
        return m_codec != Codec::Unknown && ::MayOpenPicture(m_codec, unit, size);
    }
    bool IsDelimiter(uint8_t header) override { return IsAccessUnitDelimiter(header); }
    bool IsFirstParameterSet(uint8_t header) override { return ::IsFirstParameterSet(header); }

private:
    const uint8_t* m_data;
    size_t m_size;
    Codec m_codec = Codec::Unknown;
    bool m_codecKnown = false;
};

// The first bytes of a file, up to the probe's limit; false when unreadable.
// The buffer comes from the pool: allocating and touching 8 MB afresh for
// every recording costs more than probing a small one, on a worker thread
// whose allocator hands big blocks back to the system.
bool ReadFront(InputFile& input, PooledBuffer& front, size_t& have, bool& whole) {
    front.Grow(kProbeLimit, 0);
    have = 0;
    for (;;) {
        const int64_t got = input.Read(front.Data() + have, kProbeLimit - have);
        if (got < 0) return false;
        have += static_cast<size_t>(got);
        whole = got == 0;
        if (got == 0 || have == kProbeLimit) break;
    }
    return true;
}

// What a recording that cannot be converted was found to be instead.
std::string DescribeUnrecognised(const RecordingFormat& format, size_t size) {
    if (size == 0) return "an empty file";
    const std::string where = size < kProbeLimit ? "" : " in its first 8 MB";
    if (format.container.container == Container::AnnexB)
        return "no MPEG program or transport stream and no H.264 or H.265 parameter sets" + where;
    if (format.container.container == Container::RecorderFrames)
        return "a recorder's framing (" + DescribeFramingRow(format.container.framing) +
               ") without H.264 or H.265 parameter sets" + where;
    return "an MPEG " + ContainerName(format) + " without H.264 or H.265 video" + where;
}

}  // namespace

bool ProbeBytes(const uint8_t* data, size_t size, bool whole, RecordingFormat& format) {
    const std::unique_ptr<RecordingSource> source = OpenSource(format.container);
    // A source with no times and nothing to tell but its units is done at
    // its first parameter set: it is given the bytes a piece at a time, up
    // to there. Any other has all of them at once.
    const bool piecewise = !source->Timed() && !source->LearnsAsItReads();
    size_t fed = 0;
    auto feedMore = [&]() {
        if (fed == size) return false;
        const size_t piece = piecewise ? std::min(kProbePiece, size - fed) : size - fed;
        source->Feed(data + fed, piece);
        fed += piece;
        if (fed == size && whole) source->Finish();
        return true;
    };
    feedMore();
    // The codec and picture size come from the first sequence parameter set
    // (an H.265 video parameter set's timing is kept for the SPS after it);
    // from there on, the pictures as the conversion will see them give their
    // timestamps (a stamp on a unit before it, a delimiter say, goes with it).
    // What the source learnt on the way: the sound and the first picture's date.
    auto takeSourceFindings = [&]() {
        format.audio = source->SoundFormat();
        format.soundWords = source->SoundWords();
        format.soundNotTaken = format.audio.Present() ? "" : source->SoundNotTaken();
        format.recordedAt = source->RecordedAt();
        format.wallClockMs = source->FirstPictureMs();
        format.cameras = source->Cameras();
        SoundQueue& sound = source->Sound();
        format.hasFirstSoundPts = !sound.Empty() && sound.At(0).hasPts;
        format.firstSoundPts = format.hasFirstSoundPts ? sound.At(0).pts : 0;
    };
    std::unique_ptr<AccessUnitBuilder> units;
    PesTimestamps early;
    std::vector<std::pair<uint64_t, uint64_t>> stamps;
    uint64_t pictures = 0;
    bool decoded = false, decodingTimesAdvance = true, reordered = false;
    uint64_t lastDecoded = 0;
    auto take = [&]() {
        const PesTimestamps& time = units->CompletedTime();
        if (time.hasPts && stamps.size() < kRateSamples) stamps.push_back({pictures, time.pts});
        if (time.hasPts && !format.hasFirstPts) {
            format.hasFirstPts = true;
            format.firstPts = time.pts;
            format.firstDts = time.hasDts ? time.dts : time.pts;
        }
        if (time.hasPts) {
            const uint64_t decodedAt = time.hasDts ? time.dts : time.pts;
            reordered = reordered || (time.hasDts && time.dts != time.pts);
            // A new start (recordings joined, a clock set back) is no step
            // back: the times advance again after it.
            const int64_t step = TimestampDelta(decodedAt, lastDecoded);
            if (decoded && step <= 0 && !StartsAgain(step)) decodingTimesAdvance = false;
            decoded = true;
            lastDecoded = decodedAt;
        }
        ++pictures;
    };
    const uint8_t* unit;
    size_t unitSize;
    PesTimestamps time;
    for (;;) {
        if (!source->NextUnit(unit, unitSize, time)) {
            if (feedMore()) continue;
            break;
        }
        if (!units) {
            if (!early.hasPts) early = time;
            if (!LearnStreamFormat(unit, unitSize, format.video)) continue;
            if (!source->Timed()) {
                takeSourceFindings();  // nothing more to learn from the pictures
                return true;
            }
            units.reset(new AccessUnitBuilder(format.video.codec));
            if (!time.hasPts) time = early;
        }
        if (units->Add(unit, unitSize, time)) take();
    }
    if (!units) return false;
    if (whole && units->Finish()) take();
    uint32_t rate = 0, scale = 0;
    // A recorder's clock may be coarser than a picture's spacing.
    const bool framed = format.container.container == Container::RecorderFrames;
    if (framed ? EstimateFrameRateOverSpan(stamps, rate, scale) : EstimateFrameRate(stamps, rate, scale)) {
        // The timestamps say when each picture was taken: they win over a
        // rate the stream declares (a camera that declares 25 fps and delivers 21).
        const StreamFormat& declared = format.video;
        if (framed && declared.rate != 0 && declared.scale != 0) {
            const double said = static_cast<double>(declared.rate) / declared.scale;
            const double measured = static_cast<double>(rate) / scale;
            if (measured < said * 0.97 || measured > said * 1.03) {
                char words[160];
                std::snprintf(words, sizeof words, "the recorder's clock gives %.3g fps where the stream declares %.3g",
                              measured, said);
                format.rateWords = words;
            }
        }
        format.video.rate = rate;
        format.video.scale = scale;
    }
    format.decodingTimesAdvance = reordered && decodingTimesAdvance;
    takeSourceFindings();
    return true;
}

ContainerGuess GuessRecordingContainer(const uint8_t* data, size_t size, const FramingChoice& framing, bool whole) {
    CodecAwareReader reader(data, size);
    return GuessContainer(data, size, reader, framing, whole);
}

bool ChooseFraming(const std::string& name, FramingChoice& choice) {
    using Mode = FramingChoice::Mode;
    choice = FramingChoice();
    if (name == "probe") return true;
    if (name == "learn" || name == "none") {
        choice.mode = name == "learn" ? Mode::Learn : Mode::None;
        return true;
    }
    choice.named = KnownFramingNamed(name);
    choice.mode = Mode::Named;
    return choice.named != nullptr;
}

std::string FramingChoiceName(const FramingChoice& choice) {
    using Mode = FramingChoice::Mode;
    switch (choice.mode) {
        case Mode::Probe: return "probe";
        case Mode::Learn: return "learn";
        case Mode::None: return "none";
        case Mode::Named: return choice.named != nullptr ? choice.named->name : "probe";
    }
    return "probe";
}

std::string KnownFramingNames() {
    std::string names;
    for (const FramingRow& row : KnownFramings()) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

ProbeResult ProbeInput(InputFile& input, const FramingChoice& framing, PooledBuffer& front, size_t& frontSize) {
    ProbeResult result;
    bool whole = false;
    frontSize = 0;
    if (!ReadFront(input, front, frontSize, whole)) return result;  // unreadable
    // Recognised by its content, never by its name.
    RecordingFormat& format = result.format;
    format.container = GuessRecordingContainer(front.Data(), frontSize, framing, whole);
    if (!ProbeBytes(front.Data(), frontSize, whole, format)) {
        result.status = ProbeStatus::NotRecognised;
        result.found = DescribeUnrecognised(format, frontSize);
        format = RecordingFormat();
        return result;
    }
    result.status = ProbeStatus::Recognised;
    return result;
}

ProbeResult ProbeRecording(const std::string& path, const FramingChoice& framing) {
    InputFile input;
    if (!input.Open(path)) return ProbeResult();  // unreadable
    PooledBuffer front;
    size_t size = 0;
    return ProbeInput(input, framing, front, size);
}
