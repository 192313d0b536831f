#include "transcoda/pipeline/ConversionRun.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include "transcoda/io/ZeroRuns.h"

namespace {
constexpr size_t kReadSize = 4u << 20;
// The output stays within twice the recording read so far plus this
// (headers, indexes, silence at the start): whatever the timestamps say.
constexpr uint64_t kOutputSlack = 8u << 20;
// A joined recording's sound may begin this much before or after its first
// picture: the silence a gap's filler holds may be that much longer.
constexpr double kFillerSoundMarginSeconds = 2.0;

// Frame slots by which a picture is shown after it is decoded, from its
// container's two timestamps (a stream without reordering has none, or equal
// ones); `interval` is a picture's spacing in 90 kHz ticks. Where the clock
// places the pictures by their decoding times they are exact, a gap between
// the two included, counted less the stream's own `delay` in pictures; a
// picture stamped once is decoded when shown. Else they serve only where the
// codec's order count is not known, and a reordering deeper than 32 pictures
// is none.
SlotsByTimes TimestampSlots(const PesTimestamps& time, bool onDecodingClock, int64_t delay, double interval) {
    SlotsByTimes byTimes;
    if (!time.hasPts || (!time.hasDts && !onDecodingClock)) return byTimes;
    const double slots = static_cast<double>(TimestampDelta(time.pts, time.hasDts ? time.dts : time.pts)) / interval;
    const double longest = static_cast<double>(kLongestKeptGap) / interval;
    if (onDecodingClock && slots >= -0.5 && slots < longest + PresentationOffsets::kDepth + 0.5) {
        byTimes.exact = true;
        byTimes.slots = static_cast<int32_t>(std::floor(slots + 0.5) - static_cast<double>(delay));
        return byTimes;
    }
    byTimes.slots = slots < 0.5 || slots > 32 ? 0 : static_cast<int32_t>(slots + 0.5);
    return byTimes;
}

// The output has one sound format, set when the run is built, so a joined recording's sound must
// agree with it in every one of these fields.
bool SameSound(const AudioFormat& a, const AudioFormat& b) {
    return a.tag == b.tag && a.sampleRate == b.sampleRate && a.channels == b.channels &&
           a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign && a.extra == b.extra;
}

}  // namespace

// The writer is made for one picture format and one sound format, which then hold for the whole
// run. m_audio is the sound as written and m_soundIn the sound as it comes in; they differ when
// FLAC is made, and then sound passes from m_sound through m_flac to m_feed instead of going to
// m_feed directly.
ConversionRun::ConversionRun(OutputFile& file, const RecordingFormat& format, const ConversionOptions& options)
    : m_file(file),
      m_format(&format),
      m_options(options),
      m_held(format.video.PlayedRate(), format.video.PlayedScale()),
      m_frameSeconds(static_cast<double>(format.video.PlayedScale()) / format.video.PlayedRate()),
      m_video(format.video) {
    // Sound the format cannot keep is left out (the report says why).
    std::string reason;
    const SoundKept kept = SoundKeptBy(*options.output, format, reason);
    if (kept == SoundKept::AsFlac) {
        m_flac.reset(new FlacSound(format.audio));
        m_audio = m_flac->Format();
    } else if (kept == SoundKept::AsRecorded) {
        m_audio = format.audio;
    }
    m_writer = options.output->make(
        file, WriterSetup{format.video, m_audio, options.riffLimit, options.parameterSetsChange, options.timeTrack});
    m_feed.reset(new WriterFeed(*m_writer, format.video.codec, m_audio));
    m_soundIn = m_audio.Present() ? (m_flac ? format.audio : m_audio) : AudioFormat();
    m_sound.reset(new SoundInterleaver(m_soundIn));
    m_soundSink = m_feed.get();
    if (m_flac) {
        m_flac->SendTo(*m_feed);
        m_soundSink = m_flac.get();
    }
}

void ConversionRun::BeginRecording(const RecordingFormat& format) {
    m_format = &format;
    m_source = OpenSource(format.container);
    m_units.reset(new AccessUnitBuilder(m_video.codec, m_writer->UnitsForm()));
    m_held = HeldPictures(m_video.PlayedRate(), m_video.PlayedScale());
    // The stream's delay: its first picture is decoded this many pictures before it is shown.
    const double delay = static_cast<double>(TimestampDelta(format.firstPts, format.firstDts)) / PictureTicks();
    m_delayPictures = static_cast<int64_t>(std::floor(delay + 0.5));
    m_decodingTimes.reset(format.decodingTimesAdvance ? new DecodingTimes(m_delayPictures, PictureTicks()) : nullptr);
}

bool ConversionRun::WriteLeftOut(uint64_t count) {
    const uint64_t slots = std::min(count, m_feed->LeftOutAllowed());
    if (slots == 0) return true;
    if (!m_feed->LeftOut(slots)) return false;
    m_ending.gapSlots += slots;
    return true;
}

void ConversionRun::Allow() {
    m_writer->AllowUpTo(2 * m_read + kOutputSlack + m_fillerAllowed);
}

bool ConversionRun::WriteHeld(uint64_t leftOutBefore) {
    if (!WriteLeftOut(leftOutBefore)) return false;
    for (const HeldPicture& picture : m_held.Held()) {
        if (!m_feed->Picture({Span{picture.bytes.data(), picture.bytes.size()}}, picture.keyframe, picture.order,
                             picture.byTimes))
            return false;
    }
    m_held.Clear();
    return true;
}

bool ConversionRun::WritePicture(const std::vector<Span>& bytes, bool keyframe, const OrderCount& order,
                                 const PesTimestamps& time) {
    if (m_options.onSlice) {
        m_slices.ForEach(m_video.codec, m_writer->UnitsForm(), bytes,
                         [&](const uint8_t* unit, size_t size) { m_options.onSlice(m_recording, unit, size); });
    }
    // The clock takes a decoding time found for a picture without a stamp;
    // what its container said stays the picture's own.
    PesTimestamps clocked = time;
    if (m_decodingTimes) m_decodingTimes->Next(order, clocked);
    const bool byDecoding = m_format->decodingTimesAdvance && clocked.hasDts;
    const PicturePlace place = m_held.Place(clocked.hasPts || byDecoding, byDecoding ? clocked.dts : clocked.pts);
    if (place.releaseHeld && !WriteHeld(place.leftOutBeforeHeld)) return false;
    if (!WriteLeftOut(place.leftOutBefore)) return false;
    const SlotsByTimes byTimes = TimestampSlots(time, m_format->decodingTimesAdvance, m_delayPictures, PictureTicks());
    if (place.hold) {
        m_held.Hold(bytes, keyframe, order, byTimes);
    } else if (!m_feed->Picture(bytes, keyframe, order, byTimes)) {
        return false;
    }
    m_ending.pictures = m_feed->Slots() + m_held.Count();
    if (!m_sound->Aligned()) m_sound->Align(m_source->Sound(), time.hasPts, time.pts, m_source->SilenceByte());
    return true;
}

bool ConversionRun::TakePicture() {
    if (!m_join) {
        return WritePicture(m_units->Completed(), m_units->CompletedIsKeyframe(), m_units->CompletedOrder(),
                            m_units->CompletedTime());
    }
    Joining& join = *m_join;
    if (join.closed) return true;
    const PesTimestamps& time = m_units->CompletedTime();
    const int64_t ms = TimeOfDay(time);
    const bool keyframe = m_units->CompletedIsKeyframe();
    switch (join.gate->Judge(ms, keyframe, m_units->Completed(), m_units->CompletedOrder(), time)) {
        case PictureGate::Verdict::Drop: ++join.part->dropped; return true;
        case PictureGate::Verdict::KeepBack: return true;
        case PictureGate::Verdict::Close: join.closed = true; return true;
        case PictureGate::Verdict::Take: break;
    }
    if (!join.part->written) {
        const std::deque<GatedPicture> kept = join.gate->TakeKept();
        // A format that hides the lead starts at the opening: the lead is
        // counted in shown slots from the key picture, for in decoding order
        // pictures shown before the opening (B-pictures) may follow this one.
        const bool opensOutput = !join.started;
        const uint64_t hidden = opensOutput && m_options.output->hidesLead && !kept.empty()
                                    ? SlotsBefore(kept.front().ms, join.gate->OpenMs() - join.gate->SlackMs())
                                    : 0;
        int64_t shownMs = kept.empty() ? ms : kept.front().ms;
        PesTimestamps shown = kept.empty() ? time : kept.front().time;
        if (hidden > 0) {
            shownMs = kept.front().ms + std::llround(static_cast<double>(hidden) * m_frameSeconds * 1000.0);
            shown = ShiftedTimes(time, shownMs - ms);
        }
        join.hiddenSlots += hidden;
        // The sound starts with the first picture shown.
        if (!JoinAt(shownMs, shown)) return false;
        if (hidden > 0) m_writer->HideLead(hidden);
        join.part->written = true;
        join.part->firstMs = shownMs;
        // The output's first picture shown: where the time of day starts.
        if (opensOutput) join.firstShownMs = join.part->firstMs;
        if (opensOutput && m_options.timeTrack) m_writer->SetTimeOfDay(join.part->firstMs);
        for (const GatedPicture& picture : kept) {
            if (!WritePicture({Span{picture.bytes.data(), picture.bytes.size()}}, picture.keyframe, picture.order,
                              picture.time))
                return false;
        }
    }
    join.part->lastMs = std::max(join.part->lastMs, ms);
    return WritePicture(m_units->Completed(), keyframe, m_units->CompletedOrder(), time);
}

uint64_t ConversionRun::SlotsBefore(int64_t firstMs, double openMs) const {
    const double slots = (openMs - static_cast<double>(firstMs)) / (m_frameSeconds * 1000.0);
    return slots > 0 ? static_cast<uint64_t>(std::ceil(slots - 1e-6)) : 0;
}

int64_t ConversionRun::TimeOfDay(const PesTimestamps& time) {
    Joining& join = *m_join;
    if (time.hasPts && m_format->hasFirstPts) {
        join.lastMs = join.recordingMs + TimestampDelta(time.pts, m_format->firstPts) / 90;
    } else {
        // Counted from the first, not stepped: a spacing of 66.67 ms is no 66 ms a picture.
        join.lastMs = join.recordingMs + static_cast<int64_t>(std::llround(static_cast<double>(join.seen) * m_frameSeconds * 1000));
    }
    ++join.seen;
    return join.lastMs;
}

bool ConversionRun::JoinAt(int64_t ms, const PesTimestamps& shown) {
    Joining& join = *m_join;
    const int silence = m_source->SilenceByte();
    if (!join.started) {
        join.started = true;
        // Slots count from the output's first picture, hidden or shown.
        join.outputMs = ms - std::llround(static_cast<double>(join.hiddenSlots) * m_frameSeconds * 1000.0);
        // A window that opens inside the recording: its sound before the window goes too.
        const int64_t leftOutMs = std::max<int64_t>(0, ms - join.recordingMs);
        m_sound->Align(m_source->Sound(), shown.hasPts, shown.pts, silence,
                       static_cast<uint64_t>(leftOutMs) * (kTimestampClock / 1000));
        return true;
    }
    // The slot its time of day falls on, counted from the output's first;
    // the gap before it is pictures left out.
    const double slot = std::floor(static_cast<double>(ms - join.outputMs) / 1000.0 / m_frameSeconds + 0.5);
    const uint64_t at = std::max<uint64_t>(m_feed->Slots(), slot > 0 ? static_cast<uint64_t>(slot) : 0);
    // The gap between the recordings is the caller's to bound (it chose
    // them and their times): where the format keeps it as filler, the
    // output may grow by that much besides, so no picture after it goes for it.
    const uint64_t gap = at - m_feed->Slots();
    m_fillerAllowed += m_writer->FillerBytes(gap, static_cast<double>(gap) * m_frameSeconds + kFillerSoundMarginSeconds);
    Allow();
    if (!WriteLeftOut(gap)) return false;
    const double due = static_cast<double>(at - std::min(at, join.hiddenSlots)) * m_frameSeconds * m_soundIn.sampleRate;
    m_sound->Rejoin(shown.hasPts, shown.pts, static_cast<uint64_t>(due + 0.5), silence);
    return true;
}

bool ConversionRun::WriteSound() {
    if (m_join && (!m_join->soundFits || !m_join->part->written)) {
        // Sound that has no place, or waits for its recording's first picture.
        if (!m_join->soundFits) m_source->Sound().Clear();
        m_sound->Bound(m_source->Sound());
        return true;
    }
    if (!m_sound->Aligned()) {
        m_sound->Bound(m_source->Sound());
        return true;
    }
    return m_sound->WriteUntil(m_source->Sound(), std::min(ShownSeconds() + SoundInterleaver::kLeadSeconds, SoundEndSeconds()),
                               *m_soundSink);
}

double ConversionRun::SoundEndSeconds() const {
    if (!m_join || !m_join->started) return std::numeric_limits<double>::infinity();
    const Joining& join = *m_join;
    // A coded frame only when most of it lies before the end.
    const double halfFrame = m_soundIn.samplesPerFrame != 0 && m_soundIn.sampleRate != 0
                                 ? static_cast<double>(m_soundIn.samplesPerFrame) / m_soundIn.sampleRate / 2
                                 : 0;
    double end = join.closeMs == TimeWindow::kOpen ? std::numeric_limits<double>::infinity()
                                                   : OutputSecondsAt(join.closeMs) - halfFrame;
    if (join.nextMs != TimeWindow::kOpen) {
        // The next recording's sound takes over at its first frame, which an
        // encoder's priming may put before its first picture (or where this
        // one's pictures end, when they overlap it), for its frames to
        // decode whole from their first. What runs on into a gap is kept.
        end = std::min(end, std::max(OutputSecondsAt(join.nextMs), ShownSeconds()) - join.nextLeadSeconds - halfFrame);
    }
    return end;
}

double ConversionRun::OutputSecondsAt(int64_t ms) const {
    const Joining& join = *m_join;
    return static_cast<double>(ms - join.outputMs) / 1000.0 - static_cast<double>(join.hiddenSlots) * m_frameSeconds;
}

double ConversionRun::PictureTicks() const {
    return static_cast<double>(kTimestampClock) * m_video.PlayedScale() / m_video.PlayedRate();
}

double ConversionRun::ShownSeconds() const {
    // hiddenSlots is raised before the lead pictures are written, so it can exceed the slots for a
    // while; the minimum keeps the unsigned subtraction from wrapping.
    const uint64_t hidden = m_join ? std::min(m_feed->Slots(), m_join->hiddenSlots) : 0;
    return static_cast<double>(m_feed->Slots() - hidden) * m_frameSeconds;
}

bool ConversionRun::Drain() {
    const uint8_t* unit;
    size_t size;
    PesTimestamps time;
    while (m_source->NextUnit(unit, size, time)) {
        // Sound is written after each completed picture, not once per block, so a large block does
        // not put all its pictures ahead of their sound.
        if (m_units->Add(unit, size, time) && (!TakePicture() || !WriteSound())) return false;
    }
    // Catches sound that arrived without completing a picture.
    return WriteSound();
}

// The order matters: ending the source can release a last unit, which can complete a picture, and
// ending the builder gives up its final picture, which may join the held ones. These can be
// settled only after that.
bool ConversionRun::EndRecording() {
    m_source->Finish();
    if (!Drain()) return false;
    if (m_units->Finish() && (!TakePicture() || !WriteSound())) return false;
    uint64_t beforeHeld = 0;
    const uint64_t owed = m_held.Finish(beforeHeld);
    if (!WriteHeld(beforeHeld) || !WriteLeftOut(owed)) return false;
    m_maxWidth = std::max(m_maxWidth, m_units->MaxWidth());
    m_maxHeight = std::max(m_maxHeight, m_units->MaxHeight());
    return true;
}

bool ConversionRun::Finish() {
    if (!EndRecording()) return false;
    // No picture has set the sound's start, so it is aligned without a timestamp before the rest
    // is written.
    if (!m_sound->Aligned()) m_sound->Align(m_source->Sound(), false, 0, m_source->SilenceByte());
    if (!m_sound->WriteAll(m_source->Sound(), *m_soundSink)) return false;
    return Complete();
}

bool ConversionRun::Complete() {
    if ((m_flac && !m_flac->Finish()) || !m_feed->Finish()) return false;
    m_writer->SetPictureSize(m_maxWidth, m_maxHeight);
    m_ending.pictures = m_writer->SlotsWritten();
    m_ending.stored = m_writer->Tally();
    if (m_audio.sampleRate != 0)
        m_ending.soundSeconds = static_cast<double>(m_ending.stored.soundSamples) / m_audio.sampleRate;
    return m_writer->SlotsWritten() > 0 && m_writer->Finish() && m_file.Close();
}

void ConversionRun::Announce(const uint8_t* block, size_t size) {
    if (m_options.onRead) m_options.onRead(m_recording, block, size);
    m_read += size;
    Allow();
}

bool ConversionRun::Progress(uint64_t total) {
    if (m_options.percent != nullptr) {
        // Held below 100 until the file is complete and in place.
        const uint64_t share = m_read * 100 / total;
        *m_options.percent = static_cast<int32_t>(share > 99 ? 99 : share);
    }
    if (m_options.stop != nullptr && m_options.stop->load()) {
        m_ending.stopped = true;
        return false;
    }
    return true;
}

bool ConversionRun::Read(const BlockReader& read, uint64_t total, const ZeroPasser& passZeros,
                         FirstBytes first) {
    // The bytes in memory already, in the blocks a read would have made of
    // them; where they are one block the source may take their buffer.
    for (size_t at = 0, piece = 0; at < first.size; at += piece) {
        piece = std::min(kReadSize, first.size - at);
        m_units->Pin();  // the source's buffer is about to change
        const uint8_t* block = first.bytes->Data() + at;
        Announce(block, piece);
        if (piece == first.size) {
            m_source->Adopt(*first.bytes, piece);
        } else {
            m_source->Feed(block, piece);
        }
        if (!Drain() || !Progress(total)) return false;
    }
    if (first.bytes != nullptr) first.bytes->Release();
    // A hash of the recording needs every byte.
    const bool mayPassZeros = passZeros && !m_options.onRead;
    for (;;) {
        m_units->Pin();  // the source's buffer is about to change
        uint8_t* block = m_source->Reserve(kReadSize);
        const int64_t got = read(block, kReadSize);
        if (got < 0) {
            m_ending.readFailed = true;
            return false;
        }
        if (got == 0) return true;
        Announce(block, static_cast<size_t>(got));
        m_source->Commit(static_cast<size_t>(got));
        if (!Drain()) return false;
        // A whole block of zeros the source passes over: a run of them, likely long (a file made at full size).
        if (mayPassZeros && got == static_cast<int64_t>(kReadSize) && m_source->PassesOverZeros() && AllZero(block, kReadSize))
            m_read += passZeros();
        if (!Progress(total)) return false;
        if (m_join && m_join->closed) return true;
    }
}

Ending ConversionRun::Run(const BlockReader& read, uint64_t size, const ZeroPasser& passZeros, FirstBytes first) {
    m_writer->SetRecordedAt(m_format->recordedAt);
    m_writer->SetSourceMark(m_options.sourceMark);
    if (m_options.timeTrack) m_writer->SetTimeOfDay(m_options.timeOfDayMs);
    if (!m_writer->Begin()) return m_ending;
    BeginRecording(*m_format);
    if (!Read(read, size == 0 ? 1 : size, passZeros, first)) return m_ending;
    m_ending.complete = Finish();
    return m_ending;
}

Ending ConversionRun::RunJoined(const std::vector<JoinedRecording>& recordings, const std::vector<BlockReader>& reads,
                                uint64_t size, const TimeWindow& window, JoinedOutcome& outcome,
                                const std::vector<ZeroPasser>& passZeros) {
    m_join.reset(new Joining);
    Joining& join = *m_join;
    join.closeMs = window.toMs;
    outcome.parts.assign(recordings.size(), JoinedPart());
    const int64_t startMs = recordings.empty() ? 0 : std::max(recordings.front().firstPictureMs, window.fromMs);
    m_writer->SetRecordedAt(startMs > 0 ? static_cast<uint64_t>(startMs / 1000) : 0);
    m_writer->SetSourceMark(m_options.sourceMark);
    if (!m_writer->Begin()) return m_ending;
    const double pictureMs = m_frameSeconds * 1000;
    for (size_t i = 0; i < recordings.size(); ++i) {
        const JoinedRecording& recording = recordings[i];
        if (recording.firstPictureMs >= window.toMs) break;
        BeginRecording(recording.format);
        m_recording = i;
        if (m_options.reading != nullptr) m_options.reading->store(static_cast<int32_t>(i));
        join.part = &outcome.parts[i];
        join.recordingMs = recording.firstPictureMs;
        join.seen = 0;
        join.soundFits = !recording.format.audio.Present() || SameSound(recording.format.audio, m_soundIn);
        join.nextMs = TimeWindow::kOpen;
        join.nextLeadSeconds = 0;
        if (i + 1 < recordings.size() && recordings[i + 1].firstPictureMs < window.toMs) {
            const RecordingFormat& next = recordings[i + 1].format;
            join.nextMs = recordings[i + 1].firstPictureMs;
            const int64_t lead = next.hasFirstPts && next.hasFirstSoundPts ? TimestampDelta(next.firstPts, next.firstSoundPts) : 0;
            if (lead > 0 && lead < static_cast<int64_t>(kTimestampClock))
                join.nextLeadSeconds = static_cast<double>(lead) / kTimestampClock;
        }
        // The first recording opens at the window's start, from the key
        // picture before it; the others where the output has come to.
        const int64_t reached =
            join.started ? join.outputMs + static_cast<int64_t>(static_cast<double>(m_feed->Slots()) * pictureMs) : 0;
        const bool first = !join.started;
        join.gate.reset(first ? new PictureGate(window.fromMs, window.toMs, true, 0)
                              : new PictureGate(std::max(window.fromMs, reached), window.toMs, false, pictureMs / 2));
        if (!Read(reads[i], size == 0 ? 1 : size, i < passZeros.size() ? passZeros[i] : ZeroPasser())) {
            if (!m_ending.readFailed) return m_ending;  // the output failed, or the run was stopped
            m_ending.readFailed = false;
            join.part->readFailed = true;
        }
        if (!EndRecording()) return m_ending;
        join.part->dropped += join.gate->LetGo();
        if (join.part->written && join.soundFits) {
            // What runs on past the window's end or the next recording's takeover goes.
            const double until = join.closed ? std::min(ShownSeconds(), SoundEndSeconds()) : SoundEndSeconds();
            if (!m_sound->WriteUntil(m_source->Sound(), until, *m_soundSink)) return m_ending;
            m_source->Sound().Clear();
        }
        if (join.closed) break;
    }
    // The first picture shown, at its own time of day (slots counted in ms would round it down).
    outcome.startMs = join.firstShownMs;
    outcome.endMs = join.outputMs + static_cast<int64_t>(static_cast<double>(m_feed->Slots()) * pictureMs);
    m_ending.complete = join.started && Complete();
    return m_ending;
}
