#include "transcoda/writers/mp4/Mp4Writer.h"

#include <algorithm>

#include "transcoda/writers/mp4/Boxes.h"

namespace {

constexpr uint32_t kVideoTrack = 1;
constexpr uint32_t kSoundTrack = 2;
constexpr uint32_t kTextTrack = 3;
constexpr uint32_t kMovieTimescale = 1000;
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800;
// Sample flags: a keyframe depends on no other picture; any other does and is no sync sample.
constexpr uint32_t kKeyframeFlags = 0x02000000;
constexpr uint32_t kOtherFlags = 0x01010000;
// trun fields present: data offset, and per sample its duration, size, flags, presentation offset.
constexpr uint32_t kDataOffset = 0x1, kDuration = 0x100, kSize = 0x200, kFlags = 0x400, kOffsets = 0x800;
constexpr uint32_t kBaseIsMoof = 0x020000;  // tfhd: offsets count from the moof
// The longest a sample may last: a trun's durations are 32-bit, some readers take them as signed.
constexpr uint64_t kLongestSampleDuration = 0x7FFFFFFF;

// MPEG-4 systems' object type of the sound (esds), 0 for none.
uint8_t ObjectType(const AudioFormat& audio) {
    if (audio.tag == kWaveFormatAac) return 0x40;
    if (audio.tag == kWaveFormatMpeg || audio.tag == kWaveFormatMpegLayer3)
        return audio.sampleRate >= 32000 ? 0x6B : 0x69;  // MPEG-1 audio, or MPEG-2's lower rates
    return 0;
}

// Four bytes a sample for each field the trun gives per sample.
size_t PerSampleFields(uint32_t fields) {
    size_t count = 0;
    // The data offset is not counted, as it stands once per trun. Pictures carry all four fields,
    // so 16 bytes a sample; sound and text carry duration and size, so 8.
    for (const uint32_t field : {kDuration, kSize, kFlags, kOffsets}) count += (fields & field) != 0;
    return count;
}

// The size takes a single byte, so it must stay below 128: in the MPEG-4 coding a set top bit says
// that another length byte follows.
void Descriptor(Boxes& box, uint8_t tag, size_t size) { box.U8(tag).U8(static_cast<uint32_t>(size)); }

}  // namespace

uint64_t Mp4Writer::CreationTime() const {
    // Zero stays zero, so an unknown date is not declared as the first second of 1970.
    return m_recordedAt == 0 ? 0 : m_recordedAt + kSecondsFrom1904To1970;
}

bool Mp4Writer::Begin() {
    m_pictures.id = kVideoTrack;
    m_sound.id = kSoundTrack;
    m_text.id = kTextTrack;
    Boxes ftyp;
    ftyp.Open("ftyp").FourCC("isom").U32(0x200).FourCC("isom").FourCC("iso6").FourCC("mp41");
    ftyp.FourCC(m_video.codec == Codec::H265 ? "hvc1" : "avc1").Close();
    if (!m_sourceMark.empty()) ftyp.Open("free").Raw(m_sourceMark.data(), m_sourceMark.size()).Close();
    return m_file.Write(ftyp.Bytes().data(), ftyp.Size());
}

void Mp4Writer::VideoTrack(Boxes& moov) {
    const uint64_t created = CreationTime();
    moov.Open("trak");
    // Version 1 makes the times and the duration 64 bits wide, which the 8-byte writes in Finish
    // rely on.
    moov.OpenFull("tkhd", 1, 3).U64(created).U64(created).U32(kVideoTrack).U32(0);
    m_videoDuration = moov.Size();
    moov.U64(0).Zeros(8).U16(0).U16(0).U16(0).U16(0).Matrix();
    // Width and height are 16.16 fixed point, so 1920 becomes 1920 << 16. Finish writes both again
    // from m_video.
    m_trackSize = moov.Size();
    moov.U32(m_video.width << 16).U32(m_video.height << 16).Close();
    // A reordered stream's first picture is shown some slots after it is
    // decoded: the edit list starts the presentation there, with the sound.
    // (Its start is known once the first fragment is: filled in then.)
    moov.Open("edts").OpenFull("elst", 1, 0).U32(1).U64(0);
    // The media time follows here. The segment duration of 0 before it lets the edit run on over
    // the fragments.
    m_editStart = moov.Size();
    moov.U64(0).U32(0x00010000).Close().Close();
    moov.Open("mdia");
    // The timescale is the played rate and a slot lasts the played scale, so a rate such as
    // 30000/1001 is kept without rounding.
    moov.OpenFull("mdhd", 1, 0).U64(created).U64(created).U32(m_video.PlayedRate()).U64(0).U16(0x55C4).U16(0).Close();
    // The length counts the string's ending zero, which the handler name needs.
    moov.OpenFull("hdlr", 0, 0).U32(0).FourCC("vide").Zeros(12).Raw("Pictures", 9).Close();
    moov.Open("minf").OpenFull("vmhd", 0, 1).Zeros(8).Close();
    // One data reference with flag 1 and no address: the samples are in this same file. The sample
    // entry below names it by index 1.
    moov.Open("dinf").OpenFull("dref", 0, 0).U32(1).OpenFull("url ", 0, 1).Close().Close().Close();
    moov.Open("stbl").OpenFull("stsd", 0, 0).U32(1);
    const bool hevc = m_video.codec == Codec::H265;
    // avc3 and hev1 allow parameter sets that change within the samples; avc1 and hvc1 refer the
    // decoder to the configuration record.
    moov.Open(m_inBand ? (hevc ? "hev1" : "avc3") : (hevc ? "hvc1" : "avc1")).Zeros(6).U16(1).Zeros(16);
    moov.U16(m_video.width).U16(m_video.height).U32(0x00480000).U32(0x00480000).U32(0).U16(1).Zeros(32);
    moov.U16(0x18).U16(0xFFFF);
    // The record must have been given through SetDecoderConfiguration by now; it is copied as it
    // is and not written again later.
    moov.Open(m_video.codec == Codec::H265 ? "hvcC" : "avcC").Raw(m_configuration.data(), m_configuration.size()).Close();
    moov.Close().Close();  // the sample entry, stsd
    moov.OpenFull("stts", 0, 0).U32(0).Close().OpenFull("stsc", 0, 0).U32(0).Close();
    moov.OpenFull("stsz", 0, 0).U32(0).U32(0).Close().OpenFull("stco", 0, 0).U32(0).Close();
    moov.Close().Close().Close().Close();  // stbl, minf, mdia, trak
}

void Mp4Writer::SoundTrack(Boxes& moov) {
    const uint64_t created = CreationTime();
    moov.Open("trak");
    moov.OpenFull("tkhd", 1, 3).U64(created).U64(created).U32(kSoundTrack).U32(0);
    m_soundDuration = moov.Size();
    moov.U64(0).Zeros(8).U16(0).U16(1).U16(0x0100).U16(0).Matrix().U32(0).U32(0).Close();
    moov.Open("mdia");
    // With the sample rate as timescale, a duration is simply a count of samples, as TakeSamples
    // stores it.
    moov.OpenFull("mdhd", 1, 0).U64(created).U64(created).U32(m_audio.sampleRate).U64(0).U16(0x55C4).U16(0).Close();
    moov.OpenFull("hdlr", 0, 0).U32(0).FourCC("soun").Zeros(12).Raw("Sound", 6).Close();
    moov.Open("minf").OpenFull("smhd", 0, 0).U32(0).Close();
    moov.Open("dinf").OpenFull("dref", 0, 0).U32(1).OpenFull("url ", 0, 1).Close().Close().Close();
    moov.Open("stbl").OpenFull("stsd", 0, 0).U32(1);
    const bool ac3 = m_audio.tag == kWaveFormatAc3;
    const bool flac = m_audio.tag == kWaveFormatFlac;
    moov.Open(ac3 ? "ac-3" : flac ? "fLaC" : "mp4a").Zeros(6).U16(1).Zeros(8).U16(m_audio.channels);
    moov.U16(flac ? m_audio.bitsPerSample : 16).U32(0);
    // The field is 16.16 fixed point and cannot hold a rate of 65536 or more: 48000 is stored
    // shifted, 96000 as 0. The mdhd above still gives the real rate.
    moov.U32(m_audio.sampleRate < 65536 ? m_audio.sampleRate << 16 : 0);
    if (ac3) {
        moov.Open("dac3").Raw(m_audio.isoConfig.data(), m_audio.isoConfig.size()).Close();
    } else if (flac) {
        // FLAC's own metadata blocks, STREAMINFO the last (the FLAC-in-ISO mapping).
        moov.OpenFull("dfLa", 0, 0).Raw(m_audio.extra.data(), m_audio.extra.size()).Close();
    } else {
        // Only AAC has a specific config here; for other sound the vector is empty and its
        // descriptor is left out. The reference keeps the temporary alive to the end of this
        // branch.
        const std::vector<uint8_t>& config = m_audio.tag == kWaveFormatAac ? m_audio.extra : std::vector<uint8_t>();
        // Each descriptor states its length before its content, so sizes are worked out from the
        // innermost outwards. A 2-byte config gives 2 + 2 = 4, then 13 + 4 = 17 for the decoder
        // config, and 3 + 2 + 17 + 3 = 25 for the outermost. A field added below must be added
        // here too.
        const size_t specific = config.empty() ? 0 : 2 + config.size();
        const size_t decoderConfig = 13 + specific;
        moov.OpenFull("esds", 0, 0);
        Descriptor(moov, 3, 3 + 2 + decoderConfig + 3);  // ES_Descriptor
        moov.U16(0).U8(0);
        Descriptor(moov, 4, decoderConfig);  // DecoderConfigDescriptor: a sound stream
        moov.U8(ObjectType(m_audio)).U8(0x15).U24(0).U32(m_audio.bytesPerSecond * 8).U32(m_audio.bytesPerSecond * 8);
        if (!config.empty()) {
            Descriptor(moov, 5, config.size());  // DecoderSpecificInfo: the AudioSpecificConfig
            moov.Raw(config.data(), config.size());
        }
        Descriptor(moov, 6, 1);  // SLConfigDescriptor, as MP4 files have it
        moov.U8(2).Close();
    }
    moov.Close().Close();  // the sample entry, stsd
    moov.OpenFull("stts", 0, 0).U32(0).Close().OpenFull("stsc", 0, 0).U32(0).Close();
    moov.OpenFull("stsz", 0, 0).U32(0).U32(0).Close().OpenFull("stco", 0, 0).U32(0).Close();
    moov.Close().Close().Close().Close();
}

void Mp4Writer::TextTrack(Boxes& moov) {
    const uint64_t created = CreationTime();
    moov.Open("trak");
    moov.OpenFull("tkhd", 1, 3).U64(created).U64(created).U32(kTextTrack).U32(0);
    moov.U64(0).Zeros(8).U16(0).U16(2).U16(0).U16(0).Matrix().U32(m_video.width << 16).U32(m_video.height << 16).Close();
    moov.Open("mdia");
    // Milliseconds, so TakeTimeCues can store cue times without converting them.
    moov.OpenFull("mdhd", 1, 0).U64(created).U64(created).U32(1000).U64(0).U16(0x55C4).U16(0).Close();
    moov.OpenFull("hdlr", 0, 0).U32(0).FourCC("sbtl").Zeros(12).Raw("Time of day", 12).Close();
    moov.Open("minf").OpenFull("nmhd", 0, 0).Close();
    moov.Open("dinf").OpenFull("dref", 0, 0).U32(1).OpenFull("url ", 0, 1).Close().Close().Close();
    moov.Open("stbl").OpenFull("stsd", 0, 0).U32(1);
    // tx3g: display flags, centred at the bottom, no background, the default
    // box and style (font 1, 16 points, white: what readers take as plain
    // text), a table of one font.
    moov.Open("tx3g").Zeros(6).U16(1).U32(0).U8(1).U8(0xFF).U32(0).Zeros(8);
    moov.U16(0).U16(0).U16(1).U8(0).U8(16).U32(0xFFFFFFFF);
    // Font 1 is the one the style above refers to. Its name has a length in front, so no ending
    // zero is counted.
    moov.Open("ftab").U16(1).U16(1).U8(5).Raw("Arial", 5).Close();
    moov.Close().Close();  // the sample entry, stsd
    moov.OpenFull("stts", 0, 0).U32(0).Close().OpenFull("stsc", 0, 0).U32(0).Close();
    moov.OpenFull("stsz", 0, 0).U32(0).U32(0).Close().OpenFull("stco", 0, 0).U32(0).Close();
    moov.Close().Close().Close().Close();
}

int64_t Mp4Writer::PicturesEndMs() const {
    // The hidden lead is capped at the time taken so far, as the unsigned subtraction would
    // otherwise wrap. At 25 pictures a second (scale 1), 50 slots with 10 hidden end at 40 * 1000
    // / 25 = 1600 ms.
    const uint64_t hidden = std::min(m_videoTime, m_hiddenSlots * m_video.PlayedScale());
    return static_cast<int64_t>((m_videoTime - hidden) * 1000 / m_video.PlayedRate());
}

void Mp4Writer::TakeTimeCues(int64_t beforeMs, int64_t endMs) {
    if (!HasText()) return;
    if (!m_cues) m_cues.reset(new TimeOfDayCues(m_timeOfDayMs));
    TimeOfDayCue cue;
    while (m_cues->Next(beforeMs, endMs, cue)) {
        // Only the fragment's first cue has its time stored; a reader places the others by adding
        // up durations, so cues must follow one another without gaps.
        if (m_text.samples.empty()) m_text.start = static_cast<uint64_t>(cue.fromMs);
        // A text sample: its length in two bytes, then the text.
        const size_t at = m_textBytes.size();
        // High byte first: a text of 8 bytes is stored as 0, 8 and the text, a sample of 10 bytes.
        m_textBytes.push_back(static_cast<uint8_t>(cue.text.size() >> 8));
        m_textBytes.push_back(static_cast<uint8_t>(cue.text.size()));
        m_textBytes.insert(m_textBytes.end(), cue.text.begin(), cue.text.end());
        const uint32_t size = static_cast<uint32_t>(m_textBytes.size() - at);
        // Here the position counts within m_textBytes, not the run; WriteFragment writes that
        // buffer whole.
        m_text.samples.push_back({static_cast<uint32_t>(cue.toMs - cue.fromMs), size, 0, 0, at});
        m_text.bytes += size;
    }
}

bool Mp4Writer::WriteMovie() {
    m_movieWritten = true;
    // Taken before the write, since it turns positions inside the box into positions in the file.
    const uint64_t start = m_file.Position();
    const uint64_t created = CreationTime();
    const bool sound = HasSound();
    Boxes moov;
    moov.Open("moov");
    moov.OpenFull("mvhd", 1, 0).U64(created).U64(created).U32(kMovieTimescale);
    m_movieDuration = moov.Size();
    // The last field is the next free track id, one above the highest in use. The text track keeps
    // id 3 even without sound, hence 4 whenever it is there.
    moov.U64(0).U32(0x00010000).U16(0x0100).Zeros(10).Matrix().Zeros(24).U32(m_timeTrack ? 4 : sound ? 3 : 2).Close();
    VideoTrack(moov);
    if (sound) SoundTrack(moov);
    if (m_timeTrack) TextTrack(moov);
    moov.Open("mvex").OpenFull("mehd", 1, 0);
    m_fragmentDuration = moov.Size();
    moov.U64(0).Close();
    for (uint32_t track = kVideoTrack; track <= (m_timeTrack ? kTextTrack : sound ? kSoundTrack : kVideoTrack); ++track) {
        if (track == kSoundTrack && !sound) continue;
        // Each track needs its trex to be continued in fragments. The zero default flags apply to
        // sound and text, whose truns carry none, and so make each of their samples a sync sample.
        moov.OpenFull("trex", 0, 0).U32(track).U32(1).U32(0).U32(0).U32(0).Close();
    }
    moov.Close().Close();
    // The positions recorded inside the box become positions in the file.
    for (uint64_t* field : {&m_movieDuration, &m_fragmentDuration, &m_videoDuration, &m_trackSize, &m_editStart})
        *field += start;
    if (sound) m_soundDuration += start;
    return m_file.Write(moov.Bytes().data(), moov.Size());
}

bool Mp4Writer::RunEndsBefore(const PacketRun& run, const Packet& next) const {
    if (!CarriesBytes(next.kind)) {
        // A gap passes as the sample before it lasting through it, while that
        // fits a run's 32-bit durations; a longer one starts a fragment, whose
        // decoding time (tfdt, 64 bits) says where its samples begin.
        const uint64_t unit = next.kind == PacketKind::LeftOut ? m_video.PlayedScale() : 1;
        uint64_t gap = next.leftOut;
        for (const PacketRun::Entry& entry : run.Entries()) gap += entry.kind == next.kind ? entry.leftOut : 0;
        return gap > kLongestSampleDuration / unit;
    }
    if (next.kind != PacketKind::Picture) return false;
    const uint64_t perSecond = std::max<uint64_t>(1, m_video.PlayedRate() / m_video.PlayedScale());
    return (next.keyframe && run.Count(PacketKind::Picture) >= perSecond) || run.ByteCount() > kMostRunBytes;
}

bool Mp4Writer::WriteRun(PacketRun& run) {
    const bool samples = std::any_of(run.Entries().begin(), run.Entries().end(),
                                     [](const PacketRun::Entry& entry) { return CarriesBytes(entry.kind); });
    if (samples && !m_movieWritten && !WriteMovie()) return false;
    if (!TakeSamples(run)) return false;
    TakeTimeCues(PicturesEndMs(), INT64_MAX);
    return WriteFragment(run);
}

bool Mp4Writer::TakeSamples(const PacketRun& run) {
    const uint32_t scale = m_video.PlayedScale();
    for (const PacketRun::Entry& entry : run.Entries()) {
        const bool picture = entry.kind == PacketKind::Picture;
        if (!CarriesBytes(entry.kind)) {
            // The sample before lasts through the gap (RunEndsBefore keeps that within 32 bits).
            const bool slots = entry.kind == PacketKind::LeftOut;
            const uint64_t duration = entry.leftOut * (slots ? scale : 1);
            Track& track = slots ? m_pictures : m_sound;
            if (!track.samples.empty()) track.samples.back().duration += static_cast<uint32_t>(duration);
            (slots ? m_videoTime : m_soundTime) += duration;
            if (slots) {
                m_slots += entry.leftOut;
                m_tally.leftOutSlots += entry.leftOut;
            }
            continue;
        }
        if (!picture && (!HasSound() || entry.size == 0)) return false;
        if (picture) ++m_slots;
        const uint64_t duration = picture ? scale : entry.samples;
        uint64_t& time = picture ? m_videoTime : m_soundTime;
        Track& track = picture ? m_pictures : m_sound;
        // What would pass the output's bound is left out; its time passes.
        const bool fits = m_file.Position() + m_pictures.bytes + m_sound.bytes + entry.size <= m_allowance;
        Count(picture, entry.samples, fits);
        if (!fits) {
            time += duration;
            continue;
        }
        if (track.samples.empty()) track.start = time;
        const uint32_t flags = !picture ? 0 : entry.keyframe ? kKeyframeFlags : kOtherFlags;
        const int32_t offset = picture ? std::max(0, entry.shownAfter) * static_cast<int32_t>(scale) : 0;
        track.samples.push_back({static_cast<uint32_t>(duration), static_cast<uint32_t>(entry.size), flags, offset,
                                 entry.offset});
        track.bytes += entry.size;
        time += duration;
    }
    return true;
}

bool Mp4Writer::WriteFragment(const PacketRun& run) {
    if (m_pictures.samples.empty() && m_sound.samples.empty() && m_text.samples.empty()) return true;
    if (!m_pictures.samples.empty() && !m_editSet) {
        // The presentation starts with the first picture, where the sound starts.
        Boxes start;
        // A first picture shown 2 slots after decoding, with 10 slots hidden and scale 1001, gives
        // 2002 + 10010 = 12012. This is done once, so HideLead must be called before the first
        // fragment with pictures.
        start.U64(static_cast<uint64_t>(m_pictures.samples[0].offset) + m_hiddenSlots * m_video.PlayedScale());
        if (!m_file.WriteAt(m_editStart, start.Bytes().data(), 8)) return false;
        m_editSet = true;
    }
    // The moof's size decides where each track's data begins in the mdat after it.
    struct Part {
        Track* track;
        uint32_t fields;
    };
    std::vector<Part> parts;
    // The order of the parts is the order of their bytes in the mdat; the writes below must keep
    // to it.
    if (!m_pictures.samples.empty()) parts.push_back({&m_pictures, kDataOffset | kDuration | kSize | kFlags | kOffsets});
    if (!m_sound.samples.empty()) parts.push_back({&m_sound, kDataOffset | kDuration | kSize});
    if (!m_text.samples.empty()) parts.push_back({&m_text, kDataOffset | kDuration | kSize});
    size_t moofSize = 8 + 16;  // moof, mfhd
    for (const Part& part : parts) {
        // Must match the boxes built below byte for byte. A fragment of 25 pictures alone takes 24
        // + 64 + 25 * 16 = 488 bytes.
        moofSize += 8 + 16 + 20 + 20 + 4 * PerSampleFields(part.fields) * part.track->samples.size();  // traf, tfhd, tfdt, trun
    }
    Boxes moof;
    moof.Open("moof").OpenFull("mfhd", 0, 0).U32(++m_fragments).Close();
    // The 8 more bytes step over the mdat's own header, so the first track's data begins right
    // after it.
    uint64_t dataOffset = moofSize + 8;
    for (const Part& part : parts) {
        const Track& track = *part.track;
        moof.Open("traf").OpenFull("tfhd", 0, kBaseIsMoof).U32(track.id).Close();
        moof.OpenFull("tfdt", 1, 0).U64(track.start).Close();
        moof.OpenFull("trun", 0, part.fields).U32(static_cast<uint32_t>(track.samples.size()));
        moof.U32(static_cast<uint32_t>(dataOffset));
        for (const Sample& sample : track.samples) {
            moof.U32(sample.duration).U32(sample.size);
            if (part.fields & kFlags) moof.U32(sample.flags);
            if (part.fields & kOffsets) moof.U32(static_cast<uint32_t>(sample.offset));
        }
        moof.Close().Close();  // trun, traf
        dataOffset += track.bytes;
    }
    moof.Close();
    Boxes mdat;
    // Written by hand rather than opened and closed, because the size must cover sample bytes that
    // never pass through this buffer.
    mdat.U32(static_cast<uint32_t>(8 + m_pictures.bytes + m_sound.bytes + m_text.bytes)).FourCC("mdat");
    // If the moof's size differs from the one worked out, the data offsets in it would be wrong,
    // so nothing of the fragment is written and the call fails.
    bool ok = moof.Size() == moofSize && m_file.Write(moof.Bytes().data(), moof.Size()) &&
              m_file.Write(mdat.Bytes().data(), mdat.Size());
    // Each track's samples, those next to each other in the run written at once.
    for (Track* track : {&m_pictures, &m_sound}) {
        size_t i = 0;
        while (ok && i < track->samples.size()) {
            const size_t from = track->samples[i].at;
            size_t to = from;
            // A gap, such as a sound between two pictures, ends the stretch. The limit is tested
            // before a sample is added, so a write can pass it by part of a sample: three
            // adjoining samples of 100 KB go out as one write of 300 KB.
            while (i < track->samples.size() && track->samples[i].at == to && to - from < kMostWriteBytes)
                to += track->samples[i++].size;
            ok = m_file.Write(run.Data() + from, to - from);
        }
        track->samples.clear();
        track->bytes = 0;
    }
    ok = ok && (m_textBytes.empty() || m_file.Write(m_textBytes.data(), m_textBytes.size()));
    m_text.samples.clear();
    m_text.bytes = 0;
    m_textBytes.clear();
    return ok;
}

void Mp4Writer::SetPictureSize(uint32_t width, uint32_t height) {
    // Before the movie is written, this reaches both the sample entry and the track header;
    // afterwards only the track header, through Finish.
    m_video.width = width;
    m_video.height = height;
}

bool Mp4Writer::Finish() {
    if (!m_movieWritten && !WriteMovie()) return false;
    // The cues up to the end of the pictures, in a fragment of their own.
    TakeTimeCues(PicturesEndMs(), PicturesEndMs());
    // An empty run is enough: WriteFragment has emptied the picture and sound lists, so nothing is
    // read from it.
    if (!m_text.samples.empty() && !WriteFragment(PacketRun())) return false;
    const uint64_t videoMs = static_cast<uint64_t>(PicturesEndMs());  // the movie's timescale counts ms
    // The check avoids dividing by zero when there is no sound. 96000 samples at 48000 give 2000
    // ms.
    const uint64_t soundMs = m_audio.sampleRate == 0 ? 0 : m_soundTime * kMovieTimescale / m_audio.sampleRate;
    Boxes movie, video, sound, size;
    // The movie lasts as long as its longer track. Durations in the track headers count in the
    // movie's timescale too, so ms serve for all of them.
    movie.U64(std::max(videoMs, soundMs));
    video.U64(videoMs);
    sound.U64(soundMs);
    size.U32(m_video.width << 16).U32(m_video.height << 16);
    bool ok = m_file.WriteAt(m_movieDuration, movie.Bytes().data(), 8) &&
              m_file.WriteAt(m_fragmentDuration, movie.Bytes().data(), 8) &&
              m_file.WriteAt(m_videoDuration, video.Bytes().data(), 8) && m_file.WriteAt(m_trackSize, size.Bytes().data(), 8);
    // Without sound the position was never recorded and is still 0, so writing there would
    // overwrite the start of the file.
    if (ok && HasSound()) ok = m_file.WriteAt(m_soundDuration, sound.Bytes().data(), 8);
    return ok && !m_file.Failed();
}
