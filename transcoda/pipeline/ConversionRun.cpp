#include "transcoda/pipeline/ConversionRun.h"

#include <algorithm>

namespace {
constexpr size_t kReadSize = 4u << 20;
// The output stays within twice the recording read so far plus this
// (headers, indexes, silence at the start): whatever the timestamps say.
constexpr uint64_t kOutputSlack = 8u << 20;

// Frame slots by which a picture is shown after it is decoded, from its
// container's two timestamps (a stream without reordering has none, or equal
// ones): where its codec's order count is not known.
int32_t SlotsByTimestamps(const PesTimestamps& time, uint32_t rate, uint32_t scale) {
    if (!time.hasPts || !time.hasDts) return 0;
    const double slots = static_cast<double>(TimestampDelta(time.pts, time.dts)) * rate / (90000.0 * scale);
    return slots < 0.5 || slots > 32 ? 0 : static_cast<int32_t>(slots + 0.5);
}

}  // namespace

ConversionRun::ConversionRun(OutputFile& file, const RecordingFormat& format, const ConversionOptions& options)
    : m_file(file),
      m_format(format),
      m_options(options),
      m_source(OpenSource(format.container)),
      m_held(format.video.PlayedRate(), format.video.PlayedScale()),
      m_frameSeconds(static_cast<double>(format.video.PlayedScale()) / format.video.PlayedRate()) {
    // Sound the format cannot keep is left out (the report says why).
    std::string reason;
    const SoundKept kept = SoundKeptBy(*options.output, format, reason);
    if (kept == SoundKept::AsFlac) {
        m_flac.reset(new FlacSound(format.audio));
        m_audio = m_flac->Format();
    } else if (kept == SoundKept::AsRecorded) {
        m_audio = format.audio;
    }
    m_writer = options.output->make(file, WriterSetup{format.video, m_audio, options.riffLimit});
    m_feed.reset(new WriterFeed(*m_writer, format.video.codec, m_audio));
    m_units.reset(new AccessUnitBuilder(format.video.codec, m_writer->Framing()));
    m_sound.reset(new SoundInterleaver(m_audio.Present() ? (m_flac ? format.audio : m_audio) : AudioFormat()));
    m_soundSink = m_feed.get();
    if (m_flac) {
        m_flac->SendTo(*m_feed);
        m_soundSink = m_flac.get();
    }
}

bool ConversionRun::WriteLeftOut(uint64_t count) {
    for (uint64_t gap = std::min(count, m_feed->LeftOutAllowed()); gap > 0; --gap) {
        if (!m_feed->LeftOut()) return false;
    }
    return true;
}

bool ConversionRun::WriteHeld(uint64_t leftOutBefore) {
    if (!WriteLeftOut(leftOutBefore)) return false;
    for (const HeldPicture& picture : m_held.Held()) {
        if (!m_feed->Picture({Span{picture.bytes.data(), picture.bytes.size()}}, picture.keyframe, picture.order,
                             picture.shownAfter))
            return false;
    }
    m_held.Clear();
    return true;
}

bool ConversionRun::WritePicture() {
    const PesTimestamps& time = m_units->CompletedTime();
    const bool byDecoding = m_format.decodingTimesAdvance && time.hasDts;
    const PicturePlace place = m_held.Place(time.hasPts, byDecoding ? time.dts : time.pts);
    if (place.releaseHeld && !WriteHeld(place.leftOutBeforeHeld)) return false;
    if (!WriteLeftOut(place.leftOutBefore)) return false;
    const int32_t shownAfter = SlotsByTimestamps(time, m_format.video.PlayedRate(), m_format.video.PlayedScale());
    if (place.hold) {
        m_held.Hold(m_units->Completed(), m_units->CompletedIsKeyframe(), m_units->CompletedOrder(), shownAfter);
    } else if (!m_feed->Picture(m_units->Completed(), m_units->CompletedIsKeyframe(), m_units->CompletedOrder(), shownAfter)) {
        return false;
    }
    m_ending.pictures = m_feed->Slots() + m_held.Count();
    if (!m_sound->Aligned()) m_sound->Align(m_source->Sound(), time.hasPts, time.pts, m_source->SilenceByte());
    return true;
}

bool ConversionRun::WriteSound() {
    if (!m_sound->Aligned()) {
        m_sound->Bound(m_source->Sound());
        return true;
    }
    const double videoSeconds = static_cast<double>(m_feed->Slots()) * m_frameSeconds;
    return m_sound->WriteUntil(m_source->Sound(), videoSeconds + SoundInterleaver::kLeadSeconds, *m_soundSink);
}

bool ConversionRun::Drain() {
    const uint8_t* unit;
    size_t size;
    PesTimestamps time;
    while (m_source->NextUnit(unit, size, time)) {
        if (m_units->Add(unit, size, time) && (!WritePicture() || !WriteSound())) return false;
    }
    return WriteSound();
}

bool ConversionRun::Finish() {
    m_source->Finish();
    if (!Drain()) return false;
    if (m_units->Finish() && (!WritePicture() || !WriteSound())) return false;
    uint64_t beforeHeld = 0;
    const uint64_t owed = m_held.Finish(beforeHeld);
    if (!WriteHeld(beforeHeld) || !WriteLeftOut(owed)) return false;
    if (!m_sound->Aligned()) m_sound->Align(m_source->Sound(), false, 0, m_source->SilenceByte());
    if (!m_sound->WriteAll(m_source->Sound(), *m_soundSink)) return false;
    if ((m_flac && !m_flac->Finish()) || !m_feed->Finish()) return false;
    m_writer->SetPictureSize(m_units->MaxWidth(), m_units->MaxHeight());
    m_ending.pictures = m_writer->SlotsWritten();
    return m_writer->SlotsWritten() > 0 && m_writer->Finish() && m_file.Close();
}

Ending ConversionRun::Run(const BlockReader& read, uint64_t size) {
    const uint64_t total = size == 0 ? 1 : size;
    m_writer->SetRecordedAt(m_format.recordedAt);
    if (!m_writer->Begin()) return m_ending;
    uint64_t done = 0;
    for (;;) {
        m_units->Pin();  // the source's buffer is about to change
        const int64_t got = read(m_source->Reserve(kReadSize), kReadSize);
        if (got < 0) {
            m_ending.readFailed = true;
            return m_ending;
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
        m_writer->AllowUpTo(2 * done + kOutputSlack);
        m_source->Commit(static_cast<size_t>(got));
        if (!Drain()) return m_ending;
        if (m_options.percent != nullptr) {
            // Held below 100 until the file is complete and in place.
            const uint64_t share = done * 100 / total;
            *m_options.percent = static_cast<int32_t>(share > 99 ? 99 : share);
        }
        if (m_options.stop != nullptr && m_options.stop->load()) {
            m_ending.stopped = true;
            return m_ending;
        }
    }
    m_ending.complete = Finish();
    return m_ending;
}
