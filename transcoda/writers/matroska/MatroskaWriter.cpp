/*
 * Turns runs of packets into Matroska clusters in one forward pass, then goes back to patch the
 * places kept in the header. Begin comes first, since it records the file positions that Finish
 * patches and that cue positions are counted from. WriteRun stamps blocks from two running clocks,
 * m_slots for pictures and m_soundSamples for sound, builds the block headers inside the run's own
 * memory and writes the cluster. RunEndsBefore changes nothing; it tells where a run must stop so
 * that its times fit one cluster. Finish relies on both clocks and on the cues collected along the
 * way.
 */
#include "transcoda/writers/matroska/MatroskaWriter.h"

#include <algorithm>
#include <cmath>

#include "transcoda/writers/shared/WaveFormat.h"
#include "transcoda/writers/matroska/Ebml.h"

namespace {

constexpr int kVideoTrack = 1;
constexpr int kAudioTrack = 2;
constexpr size_t kSeekHeadRoom = 120;
constexpr uint64_t kClusterMilliseconds = 1000;  // a new cluster at the first keyframe after this long
constexpr int64_t kLongestRelativeTime = 30000;  // a block's time within its cluster, in int16 milliseconds
constexpr uint64_t kSecondsFrom1970To2001 = 978307200;
constexpr uint8_t kVideoTrackNumber = 0x80 | kVideoTrack;  // a track number as a one-byte vint
constexpr uint8_t kAudioTrackNumber = 0x80 | kAudioTrack;
constexpr int kTimeTrack = 3;
constexpr uint8_t kTimeTrackNumber = 0x80 | kTimeTrack;

// Matroska's codec ID for the sound, and its private data.
std::string SoundCodec(const AudioFormat& audio, std::vector<uint8_t>& codecPrivate) {
    switch (audio.tag) {
        case kWaveFormatAac: codecPrivate = audio.extra; return "A_AAC";
        case kWaveFormatMpegLayer3: return "A_MPEG/L3";
        case kWaveFormatMpeg: return !audio.extra.empty() && audio.extra[0] == 1 ? "A_MPEG/L1" : "A_MPEG/L2";
        case kWaveFormatAc3: return "A_AC3";
        case kWaveFormatPcm: return "A_PCM/INT/LIT";
        default: break;
    }
    // G.711: Matroska keeps it as the WAVEFORMATEX AVI declares.
    codecPrivate = WaveFormatEx(audio);
    return "A_MS/ACM";
}

}  // namespace

// Nothing reaches the file until the last line, so each position is the file's position plus the
// size of the header built so far.
bool MatroskaWriter::Begin() {
    Ebml header;
    Ebml ebml;
    ebml.Uint(Ebml::kEbmlVersion, 1).Uint(Ebml::kEbmlReadVersion, 1).Uint(Ebml::kEbmlMaxIdLength, 4);
    ebml.Uint(Ebml::kEbmlMaxSizeLength, 8).String(Ebml::kDocType, "matroska");
    ebml.Uint(Ebml::kDocTypeVersion, 4).Uint(Ebml::kDocTypeReadVersion, 2);
    header.Master(Ebml::kEbml, ebml);
    header.Id(Ebml::kSegment);
    m_segmentSizeField = m_file.Position() + header.Size();
    // Eight bytes whatever the value, so that the real size can later overwrite them without
    // moving anything.
    header.Size(0, 8);  // filled in at the end
    m_segmentData = m_file.Position() + header.Size();
    m_seekVoid = m_segmentData;
    header.Void(kSeekHeadRoom);

    m_infoPosition = m_file.Position() + header.Size();
    Ebml info;
    info.Uint(Ebml::kTimestampScale, 1000000).String(Ebml::kMuxingApp, "Transcoda").String(Ebml::kWritingApp, "Transcoda");
    // DateUTC counts nanoseconds from the start of 2001 in eight bytes. Earlier dates, zero
    // included, are left out, which also keeps the subtraction from wrapping.
    if (m_recordedAt >= kSecondsFrom1970To2001) {
        info.Uint(Ebml::kDateUtc, (m_recordedAt - kSecondsFrom1970To2001) * 1000000000ull, 8);
    }
    const size_t durationAt = info.Size() + 3;  // after its two-byte ID and one-byte size
    info.Float(Ebml::kDuration, 0.0);
    // Written as ID, size and raw data rather than with Master, because the Duration's file
    // position can be worked out only once the length of Info's own header is known.
    header.Id(Ebml::kInfo).Size(info.Size());
    m_durationField = m_file.Position() + header.Size() + durationAt;
    header.Raw(info.Bytes().data(), info.Size());
    // A Void element is skipped by readers, so the mark travels in the file without affecting
    // playback.
    if (!m_sourceMark.empty()) header.Id(Ebml::kVoid).Size(m_sourceMark.size()).Raw(reinterpret_cast<const uint8_t*>(m_sourceMark.data()), m_sourceMark.size());
    return m_file.Write(header.Bytes().data(), header.Size());
}

// Runs once, before the first cluster of pictures or sound, or from Finish when there was none.
// The configuration is taken as it stands at that moment; only the picture size can still change
// afterwards.
bool MatroskaWriter::WriteTracks() {
    m_tracksWritten = true;
    m_tracksPosition = m_file.Position();
    Ebml video;
    video.Uint(Ebml::kTrackNumber, kVideoTrack).Uint(Ebml::kTrackUid, kVideoTrack).Uint(Ebml::kTrackType, 1);
    video.Uint(Ebml::kFlagLacing, 0);
    video.String(Ebml::kCodecId, m_video.codec == Codec::H265 ? "V_MPEGH/ISO/HEVC" : "V_MPEG4/ISO/AVC");
    if (!m_configuration.empty()) video.Binary(Ebml::kCodecPrivate, m_configuration.data(), m_configuration.size());
    // Nanoseconds per picture, rounded: a scale of 1001 and a rate of 30000 give 33366667.
    video.Uint(Ebml::kDefaultDuration,
               static_cast<uint64_t>(1e9 * m_video.PlayedScale() / m_video.PlayedRate() + 0.5));
    Ebml picture;
    // Four bytes each even for small values (1920 is 00 00 07 80), so PatchPictureSize can
    // overwrite them in place.
    picture.Uint(Ebml::kPixelWidth, m_video.width, 4).Uint(Ebml::kPixelHeight, m_video.height, 4);
    video.Master(Ebml::kVideo, picture);
    // The difference is where the picture's fields start within the entry; the 2 skips
    // PixelWidth's one-byte ID and one-byte size. Adding a field to the entry after the picture
    // would break this sum.
    const size_t widthInEntry = video.Size() - picture.Size() + 2;  // the picture's fields come last
    Ebml tracks;
    tracks.Master(Ebml::kTrackEntry, video);
    // Taken while the video is the only entry, so the difference is just its ID and size bytes.
    const size_t entryHeader = tracks.Size() - video.Size();
    if (m_audio.Present()) {
        std::vector<uint8_t> codecPrivate;
        Ebml sound;
        sound.Uint(Ebml::kTrackNumber, kAudioTrack).Uint(Ebml::kTrackUid, kAudioTrack).Uint(Ebml::kTrackType, 2);
        sound.Uint(Ebml::kFlagLacing, 0);
        sound.String(Ebml::kCodecId, SoundCodec(m_audio, codecPrivate));
        if (!codecPrivate.empty()) sound.Binary(Ebml::kCodecPrivate, codecPrivate.data(), codecPrivate.size());
        Ebml details;
        details.Float(Ebml::kSamplingFrequency, m_audio.sampleRate).Uint(Ebml::kChannels, m_audio.channels);
        if (m_audio.tag == kWaveFormatPcm) details.Uint(Ebml::kBitDepth, m_audio.bitsPerSample);
        sound.Master(Ebml::kAudio, details);
        tracks.Master(Ebml::kTrackEntry, sound);
    }
    if (m_timeTrack) {
        Ebml text;
        text.Uint(Ebml::kTrackNumber, kTimeTrack).Uint(Ebml::kTrackUid, kTimeTrack).Uint(Ebml::kTrackType, 0x11);
        text.Uint(Ebml::kFlagLacing, 0).String(Ebml::kCodecId, "S_TEXT/UTF8");
        tracks.Master(Ebml::kTrackEntry, text);
    }
    Ebml element;
    element.Master(Ebml::kTracks, tracks);
    // Adds up the headers in front of the value: that of Tracks, that of the video's entry, then
    // the offset within the entry.
    m_widthField = m_tracksPosition + (element.Size() - tracks.Size()) + entryHeader + widthInEntry;
    return m_file.Write(element.Bytes().data(), element.Size());
}

// Rounds from slot 0 each time instead of adding up rounded durations, so errors do not
// accumulate. At 30000/1001 slot 1 is at 33 ms and slot 30 at 1001 ms, where thirty steps of 33
// would give 990.
uint64_t MatroskaWriter::MillisecondsOfSlots(double slots) const {
    return static_cast<uint64_t>(std::llround(slots * 1000.0 * m_video.PlayedScale() / m_video.PlayedRate()));
}

int64_t MatroskaWriter::TimeOf(PacketKind kind, uint64_t at) const {
    if (kind != PacketKind::Sound) return static_cast<int64_t>(MillisecondsOfSlots(static_cast<double>(at)));
    // Rounds down: sample 1024 at 48000 Hz is at 21 ms.
    return m_audio.sampleRate == 0 ? 0 : static_cast<int64_t>(at * 1000 / m_audio.sampleRate);
}

bool MatroskaWriter::RunEndsBefore(const PacketRun& run, const Packet& next) const {
    if (!CarriesBytes(next.kind)) return false;
    // The run's start is its first entry with bytes; gaps before it do not count, and a run of
    // gaps alone is never ended here.
    const auto first = std::find_if(run.Entries().begin(), run.Entries().end(),
                                    [](const PacketRun::Entry& entry) { return CarriesBytes(entry.kind); });
    if (first == run.Entries().end()) return false;
    const int64_t start = TimeOf(first->kind, first->at);
    const int64_t time = TimeOf(next.kind, next.at);
    const bool opensCluster = next.kind == PacketKind::Picture && next.keyframe &&
                              time - start >= static_cast<int64_t>(kRunMilliseconds);
    // Half the limit on either side, 15000 ms, keeps any two decoding times in a run within 30000
    // ms. That leaves 2767 ms below the 16-bit maximum for pictures shown later than they are
    // decoded.
    const bool outOfReach = time - start > kLongestRelativeTime / 2 || start - time > kLongestRelativeTime / 2;
    return opensCluster || outOfReach || run.ByteCount() + TotalSize(next.bytes) > kMostRunBytes;
}

// Works in passes: pick the blocks that fit and advance the clocks, move pictures to their
// presentation times, fill in the block headers, then write. Both clocks go on from run to run, so
// runs must come in order.
bool MatroskaWriter::WriteRun(PacketRun& run) {
    if (run.Count(PacketKind::Picture) + run.Count(PacketKind::Sound) > 0 && !m_tracksWritten && !WriteTracks())
        return false;
    // The blocks that fit in the output's bound, at their decoding times.
    m_blocks.clear();
    size_t bytes = 0;
    for (size_t i = 0; i < run.Entries().size(); ++i) {
        const PacketRun::Entry& entry = run.Entries()[i];
        // A gap is time: the blocks after it are stamped later.
        if (entry.kind == PacketKind::LeftOut) {
            m_slots += entry.leftOut;
            m_tally.leftOutSlots += entry.leftOut;
            continue;
        }
        if (entry.kind == PacketKind::SoundLeftOut) {
            m_soundSamples += entry.leftOut;
            continue;
        }
        const bool picture = entry.kind == PacketKind::Picture;
        if (!picture && (!m_audio.Present() || entry.size == 0 || m_audio.sampleRate == 0)) return false;
        // The clocks advance before the size check, so a block dropped for lack of room still
        // takes up its time and later ones stay in step.
        const int64_t time = TimeOf(entry.kind, picture ? m_slots++ : m_soundSamples);
        if (!picture) m_soundSamples += entry.samples;
        // The 64 spare bytes cover this block's 9-byte header and the cluster's own ID, size and
        // timestamp, 22 bytes at most. A smaller block after one that did not fit may still be
        // taken.
        const bool fits = m_file.Position() + bytes + entry.size + 64 <= m_allowance;
        Count(picture, entry.samples, fits);
        if (!fits) continue;
        m_blocks.push_back({i, picture ? kVideoTrack : kAudioTrack, time});
        bytes += kBlockHeader + entry.size;
    }
    // Gaps alone, or blocks that all failed to fit, write no cluster, but the clocks have moved.
    if (m_blocks.empty()) return !m_file.Failed();
    // Where each picture is shown: its decoding time moved by the slots it
    // is shown after, the first picture's taken off so that it is shown at 0.
    int64_t clusterTime = INT64_MAX;
    // Negative until a keyframe is found; only the first keyframe of a cluster gets a cue.
    int64_t cueTime = -1;
    for (Block& block : m_blocks) {
        const PacketRun::Entry& entry = run.Entries()[block.entry];
        if (block.track == kVideoTrack) {
            // Example at 25 pictures a second: four pictures decoded in turn with shownAfter 1, 3,
            // 0, 0 move by 0, 2, -1, -1 slots, so their times 0, 40, 80, 120 ms become 0, 120, 40,
            // 80.
            if (m_firstShown < 0) m_firstShown = entry.shownAfter;
            const int32_t slots = entry.shownAfter - m_firstShown;
            const double moved = slots * 1000.0 * m_video.PlayedScale() / m_video.PlayedRate();
            // Held at 0 because the cluster's timestamp is written unsigned and a negative time
            // would wrap.
            block.time = std::max<int64_t>(0, block.time + std::llround(moved));
            if (entry.keyframe && cueTime < 0) cueTime = block.time;
        }
        // The earliest time, not the first block's, so no relative time is negative.
        clusterTime = std::min(clusterTime, block.time);
    }
    // Must come before the cue's position is taken: the time cues are clusters of their own and
    // would otherwise sit where the cue points.
    if (!WriteTimeCues(clusterTime)) return false;
    if (cueTime >= 0) m_cues.push_back({static_cast<uint64_t>(cueTime), m_file.Position() - m_segmentData});
    // Each block's header in the room the run kept in front of its bytes:
    // SimpleBlock's ID, its size in four bytes, the track, the time in the
    // cluster, the flags.
    for (const Block& block : m_blocks) {
        const PacketRun::Entry& entry = run.Entries()[block.entry];
        // The 0x10 marks a four-byte size, leaving 28 bits for the value. For 70000 bytes of data,
        // 70004 is written as 10 01 11 74.
        const uint32_t size = static_cast<uint32_t>(entry.size + 4);  // track, time, flags and data
        const uint16_t relative = static_cast<uint16_t>(std::min<int64_t>(block.time - clusterTime, 32767));
        const uint8_t header[kBlockHeader] = {static_cast<uint8_t>(Ebml::kSimpleBlock), static_cast<uint8_t>(0x10 | (size >> 24)),
                                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                                              static_cast<uint8_t>(size),
                                              block.track == kVideoTrack ? kVideoTrackNumber : kAudioTrackNumber,
                                              static_cast<uint8_t>(relative >> 8), static_cast<uint8_t>(relative),
                                              static_cast<uint8_t>(entry.keyframe || block.track != kVideoTrack ? 0x80 : 0x00)};
        // Overwrites the bytes just before the data, so the run must have been gathered with
        // PacketHeadroom's room ahead of each block.
        std::copy(header, header + kBlockHeader, run.Data() + entry.offset - kBlockHeader);
    }
    Ebml timestamp;
    timestamp.Uint(Ebml::kTimestamp, static_cast<uint64_t>(clusterTime));
    Ebml cluster;
    // The size is declared before the blocks are written, so bytes must equal exactly what the
    // loop below writes, headers included.
    cluster.Id(Ebml::kCluster).Size(timestamp.Size() + bytes, 8).Raw(timestamp.Bytes().data(), timestamp.Size());
    bool ok = m_file.Write(cluster.Bytes().data(), cluster.Size());
    // The blocks next to each other in the run written at once.
    for (size_t i = 0; ok && i < m_blocks.size();) {
        // A dropped block or other hole in the run ends a stretch. The first block of a stretch
        // always passes the test, since from equals to, so the loop always advances; the limit is
        // checked before adding, so a write can exceed it by up to one block.
        const size_t from = run.Entries()[m_blocks[i].entry].offset - kBlockHeader;
        size_t to = from;
        for (; i < m_blocks.size(); ++i) {
            const PacketRun::Entry& entry = run.Entries()[m_blocks[i].entry];
            if (entry.offset - kBlockHeader != to || to - from >= kMostWriteBytes) break;
            to = entry.offset + entry.size;
        }
        ok = m_file.Write(run.Data() + from, to - from);
    }
    return ok;
}

bool MatroskaWriter::WriteTimeCues(int64_t beforeMs, int64_t endMs) {
    // A time of day of 0 counts as not known, and no cues are written.
    if (!m_timeTrack || m_timeOfDayMs == 0) return true;
    if (!m_timeCues) m_timeCues.reset(new TimeOfDayCues(m_timeOfDayMs));
    TimeOfDayCue cue;
    while (m_timeCues->Next(beforeMs, endMs, cue)) {
        Ebml block;
        const uint8_t header[4] = {kTimeTrackNumber, 0, 0, 0};  // track, time 0 in its cluster, no flags
        block.Id(Ebml::kBlock).Size(sizeof header + cue.text.size()).Raw(header, sizeof header);
        block.Raw(reinterpret_cast<const uint8_t*>(cue.text.data()), cue.text.size());
        // A duration needs a BlockGroup; a SimpleBlock has no place for one.
        block.Uint(Ebml::kBlockDuration, static_cast<uint64_t>(cue.toMs - cue.fromMs));
        Ebml cluster;
        cluster.Uint(Ebml::kTimestamp, static_cast<uint64_t>(cue.fromMs)).Master(Ebml::kBlockGroup, block);
        Ebml element;
        element.Master(Ebml::kCluster, cluster);
        if (!m_file.Write(element.Bytes().data(), element.Size())) return false;
    }
    return true;
}

// Needs m_widthField, so the tracks must have been written.
bool MatroskaWriter::PatchPictureSize() {
    Ebml width, height;
    width.BigEndian(m_video.width, 4);
    height.BigEndian(m_video.height, 4);
    // PixelWidth's four bytes, then PixelHeight's ID, size and four bytes.
    return m_file.WriteAt(m_widthField, width.Bytes().data(), 4) &&
           m_file.WriteAt(m_widthField + 6, height.Bytes().data(), 4);
}

// Takes effect even after the tracks are written, because Finish patches the size from these
// fields.
void MatroskaWriter::SetPictureSize(uint32_t width, uint32_t height) {
    m_video.width = width;
    m_video.height = height;
}

bool MatroskaWriter::Finish() {
    // A file without pictures or sound still gets its tracks, which the patches below and the
    // SeekHead refer to.
    if (!m_tracksWritten && !WriteTracks()) return false;
    // The cues up to the end of the pictures.
    const int64_t endMs = static_cast<int64_t>(MillisecondsOfSlots(static_cast<double>(m_slots)));
    if (!WriteTimeCues(endMs, endMs)) return false;
    // Taken after the last time cues, so that it is where the Cues element begins.
    const uint64_t cuesPosition = m_file.Position();
    Ebml cues;
    for (const Cue& cue : m_cues) {
        Ebml positions;
        positions.Uint(Ebml::kCueTrack, kVideoTrack).Uint(Ebml::kCueClusterPosition, cue.position);
        Ebml point;
        point.Uint(Ebml::kCueTime, cue.time).Master(Ebml::kCueTrackPositions, positions);
        cues.Master(Ebml::kCuePoint, point);
    }
    Ebml cuesElement;
    if (!m_cues.empty()) cuesElement.Master(Ebml::kCues, cues);
    if (!m_file.Write(cuesElement.Bytes().data(), cuesElement.Size())) return false;

    // The SeekHead in the room kept for it, then what is left of the room as Void.
    Ebml seeks;
    const std::pair<uint32_t, uint64_t> targets[] = {
        {Ebml::kInfo, m_infoPosition}, {Ebml::kTracks, m_tracksPosition}, {Ebml::kCues, cuesPosition}};
    for (const auto& target : targets) {
        if (target.first == Ebml::kCues && m_cues.empty()) continue;
        Ebml id;
        id.Id(target.first);
        Ebml seek;
        // SeekID holds the target's ID bytes as written in the file, and the position counts from
        // the segment's data, not from the start of the file.
        seek.Binary(Ebml::kSeekId, id.Bytes().data(), id.Size()).Uint(Ebml::kSeekPosition, target.second - m_segmentData);
        seeks.Master(Ebml::kSeek, seek);
    }
    Ebml seekHead;
    seekHead.Master(Ebml::kSeekHead, seeks);
    // The smallest Void is two bytes, so that much must be left. Three seeks take at most 21 bytes
    // each, which with the SeekHead's five-byte header makes 68 of the 120.
    if (seekHead.Size() + 2 > kSeekHeadRoom) return false;
    seekHead.Void(kSeekHeadRoom - seekHead.Size());

    Ebml segmentSize;
    // Everything from the segment's data to the end of the Cues, in the same eight-byte form as
    // the placeholder.
    segmentSize.Size(m_file.Position() - m_segmentData, 8);
    // The longer of the two streams; left-out pictures and sound count, as both clocks include
    // them.
    const double durationMs =
        std::max(static_cast<double>(MillisecondsOfSlots(static_cast<double>(m_slots))),
                 m_audio.sampleRate == 0 ? 0.0 : static_cast<double>(m_soundSamples) * 1000.0 / m_audio.sampleRate);
    // Built as a whole element, but only its eight data bytes are patched in; the 3 below skips
    // its ID and size, as in Begin.
    Ebml duration;
    duration.Float(Ebml::kDuration, durationMs);
    // The picture size, where the tracks give it in four bytes each.
    return m_file.WriteAt(m_seekVoid, seekHead.Bytes().data(), seekHead.Size()) &&
           m_file.WriteAt(m_segmentSizeField, segmentSize.Bytes().data(), segmentSize.Size()) &&
           m_file.WriteAt(m_durationField, duration.Bytes().data() + 3, 8) && PatchPictureSize() && !m_file.Failed();
}
