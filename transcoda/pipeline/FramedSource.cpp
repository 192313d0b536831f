/*
 * Sorts a recorder's frames into video units and sound for one camera. m_reader calls Take, which
 * drops other channels, passes video by way of FollowWallClock and PastDamage to m_video, and
 * sends sound to m_framer. Sound that no header names waits in m_held until Decide judges it by
 * its content. The choice of framer is made once, guarded by m_decided, and Finish forces it for
 * short recordings.
 */
#include "transcoda/pipeline/FramedSource.h"

#include <algorithm>

#include "transcoda/audio/RawSound.h"
#include "transcoda/video/UnitHeaders.h"

FramedSource::FramedSource(const FramingRow& row, int64_t channel)
    : m_reader(row, [this](const RecorderFrame& frame) { Take(frame); }), m_channel(channel), m_timed(row.Timed()),
      m_wallHasPart(row.clockUnit == ClockUnit::WallClock) {}

// A frame without a channel number belongs to whichever camera is converted. With a negative
// m_channel the first numbered frame picks the camera, be it video or sound.
bool FramedSource::OfTheChannel(const RecorderFrame& frame) {
    if (!frame.hasChannel) return true;
    if (m_cameras.size() < kMostCameras && std::find(m_cameras.begin(), m_cameras.end(), frame.channel) == m_cameras.end())
        m_cameras.push_back(frame.channel);
    if (m_channel < 0) m_channel = static_cast<int64_t>(frame.channel);
    return frame.channel == static_cast<uint64_t>(m_channel);
}

void FramedSource::DecideNamed(const NamedSound& named) {
    m_decided = true;
    switch (named.codec) {
        case DeclaredCodec::Alaw: m_framer = MakeRawSoundFramer(RawSound::Alaw, 8000); break;
        case DeclaredCodec::Mulaw: m_framer = MakeRawSoundFramer(RawSound::Mulaw, 8000); break;
        case DeclaredCodec::Pcm16Le: m_framer = MakeRawSoundFramer(RawSound::Pcm16, named.rate != 0 ? named.rate : 8000); break;
        default: m_framer = MakeAudioFramer(named.codec, nullptr, 0); break;
    }
    if (m_framer) m_soundWords = "named by the framing's headers";
}

// Finds the first picture's time of day in milliseconds although the wall clock counts whole
// seconds. It either adds the part held in the 90 kHz clock at once, or waits for the seconds to
// step and counts back.
void FramedSource::FollowWallClock(const RecorderFrame& frame) {
    if (m_wallSettled || frame.wallClock == 0) return;
    const int64_t wallMs = static_cast<int64_t>(frame.wallClock) * 1000;
    if (m_firstPictureMs == 0) {
        m_firstPictureMs = wallMs;
        m_firstTime = frame.time;
        m_beforeStep = frame.time;
        if (m_wallHasPart && frame.timed) {
            // The clock is the wall clock's seconds and their part (33 bits of 90 kHz).
            const uint64_t part = (frame.time - frame.wallClock * kTimestampClock) & kTimestampMask;
            // The mask keeps the difference right when the 33-bit clock has wrapped. A clock 45000
            // ticks past the second adds 45000 / 90 = 500 ms.
            m_firstPictureMs += static_cast<int64_t>(part / 90);
        }
        m_wallSettled = m_wallHasPart || !frame.timed;
        return;
    }
    const int64_t stepped = wallMs - m_firstPictureMs;
    if (stepped == 0) {
        m_beforeStep = frame.time;
        return;
    }
    m_wallSettled = true;
    // One step of a second, within a second of the first picture: it came
    // between the picture before and this one (halfway, give or take half a
    // picture's spacing), and the first picture was taken that long before.
    const int64_t since = (TimestampDelta(frame.time, m_firstTime) + TimestampDelta(m_beforeStep, m_firstTime)) / 180;
    // `since` is the mean of two tick counts in milliseconds, hence 180 = 2 x 90: pictures at
    // 27000 and 30600 ticks after the first give 57600 / 180 = 320, so the first was taken 320 ms
    // before the new second. A larger step or a value out of range leaves the whole second as it
    // was.
    if (stepped == 1000 && since >= 0 && since <= 1000) m_firstPictureMs = wallMs - since;
}

// After a damaged frame, video is withheld until a key picture, since the pictures between may be
// predicted from the damaged one. The result says whether the caller is to feed this frame.
bool FramedSource::PastDamage(const RecorderFrame& frame, const PesTimestamps& time) {
    if (m_codec == Codec::Unknown) m_codec = FirstCodec(frame.payload, frame.size);
    const bool damaged = ShowsDamage(frame.payload, frame.size);
    if (damaged) {
        m_toKeyPicture = true;
        m_heldUnits.clear();
    }
    if (!m_toKeyPicture) return true;
    if (damaged) return false;
    const PictureContents contents = ContentsOf(m_codec, frame.payload, frame.size);
    if (!contents.slice) {
        // A delimiter or parameter set alone in its frame: it opens the
        // next picture, which is kept only if it is a key picture.
        if (m_heldUnits.size() < kMostHeldUnits) m_heldUnits.emplace_back(frame.payload, frame.payload + frame.size);
        return false;
    }
    if (!contents.key) {
        m_heldUnits.clear();
        return false;
    }
    m_toKeyPicture = false;
    // The held units go first and with the key picture's time, because the caller feeds that
    // picture after this returns.
    for (const std::vector<uint8_t>& units : m_heldUnits) m_video.Feed(units.data(), units.size(), true, time);
    m_heldUnits.clear();
    return true;
}

void FramedSource::Finish() {
    // The reader goes first, as it may still deliver frames through Take, and the choice of sound
    // comes before the flush, which needs a framer.
    m_reader.Finish();
    if (!m_decided) Decide();  // a short recording: what little sound there is still tells
    m_video.Finish();
    if (m_framer) m_framer->Flush(m_sound);
}

void FramedSource::Take(const RecorderFrame& frame) {
    if (!OfTheChannel(frame)) return;
    PesTimestamps time;
    time.hasPts = frame.timed;
    time.pts = frame.time;
    if (frame.kind == FrameKind::Video) {
        if (m_recordedAt == 0) m_recordedAt = frame.wallClock;
        FollowWallClock(frame);
        if (PastDamage(frame, time)) m_video.Feed(frame.payload, frame.size, true, time);
        return;
    }
    if (!m_decided && frame.sound.codec != DeclaredCodec::Unspecified) DecideNamed(frame.sound);
    if (m_decided) {
        if (m_framer) m_framer->Add(frame.payload, frame.size, true, time, m_sound);
        return;
    }
    m_held.push_back({std::vector<uint8_t>(frame.payload, frame.payload + frame.size), time});
    m_heldBytes += frame.size;
    if (m_heldBytes >= kSniffBytes || m_held.size() >= kMostHeldBlocks) Decide();
}

void FramedSource::Decide() {
    m_decided = true;
    std::vector<uint8_t> bytes;
    bytes.reserve(m_heldBytes);
    for (const HeldBlock& block : m_held) bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
    const DeclaredCodec coded = SniffAudio(bytes.data(), bytes.size());
    if (coded != DeclaredCodec::Unspecified) {
        m_framer = MakeAudioFramer(coded, bytes.data(), bytes.size());
        m_soundWords = "told by its frame headers";
    } else {
        const RawSound raw = TellRawSound(bytes.data(), bytes.size());
        // The rate of 16-bit PCM from the blocks' sizes and the recorder's clock.
        uint32_t rate = 8000;
        std::vector<double> rates;
        for (size_t i = 0; i + 1 < m_held.size(); ++i) {
            const int64_t step = TimestampDelta(m_held[i + 1].time.pts, m_held[i].time.pts);
            // Two-byte samples over the time to the next block: 320 bytes are 160 samples, and
            // 1800 ticks at 90 kHz are 20 ms, which makes 8000 Hz. Steps of zero or backwards are
            // left out.
            if (m_held[i].time.hasPts && step > 0) rates.push_back(m_held[i].bytes.size() / 2 * static_cast<double>(kTimestampClock) / static_cast<double>(step));
        }
        if (raw == RawSound::Pcm16 && !rates.empty()) {
            // Taking the median keeps a few odd gaps between blocks from shifting the rate; if no
            // standard rate is found for it, 8000 stays.
            std::nth_element(rates.begin(), rates.begin() + static_cast<long>(rates.size() / 2), rates.end());
            const uint32_t nearest = NearestSampleRate(rates[rates.size() / 2]);
            if (nearest != 0) rate = nearest;
        }
        m_framer = MakeRawSoundFramer(raw, rate);
        const size_t block = m_held.empty() ? 0 : m_held.front().bytes.size();
        if (m_framer)
            m_soundWords = "raw samples in " + std::to_string(block) + "-byte blocks, the smoothest reading of A-law, mu-law and 16-bit PCM";
    }
    // The held blocks are replayed with their own times, so sound that came before the choice
    // keeps its place.
    for (const HeldBlock& block : m_held)
        if (m_framer) m_framer->Add(block.bytes.data(), block.bytes.size(), true, block.time, m_sound);
    m_held.clear();
    m_held.shrink_to_fit();
    m_heldBytes = 0;
}
