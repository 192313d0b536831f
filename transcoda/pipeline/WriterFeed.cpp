/*
 * Turns pictures, gaps and sound into packets, each placed by a running count of picture slots or
 * sound samples. One packet object is refilled for each call, then goes straight to the writer or
 * into the gathering run. A run is written when the writer ends it before the next packet, or at
 * Finish, which has to come last or the final run stays unwritten.
 */
#include "transcoda/pipeline/WriterFeed.h"

#include <algorithm>
#include <utility>

#include "transcoda/video/DecoderConfiguration.h"

WriterFeed::WriterFeed(MediaWriter& writer, Codec codec, const AudioFormat& audio)
    : m_writer(writer), m_codec(codec), m_audio(audio), m_run(writer.PacketHeadroom()) {}

bool WriterFeed::Picture(const std::vector<Span>& bytes, bool keyframe, const OrderCount& order, const SlotsByTimes& byTimes) {
    // The writer gets its configuration ahead of the first packet with bytes; a picture without
    // any leaves this to the next one.
    if (!m_configured && !bytes.empty()) {
        m_writer.SetDecoderConfiguration(DecoderConfigurationRecord(m_codec, bytes, m_writer.UnitsForm()),
                                         ParameterSetsAnnexB(m_codec, bytes, m_writer.UnitsForm()));
        m_configured = true;
    }
    m_packet.kind = PacketKind::Picture;
    m_packet.samples = 0;
    m_packet.leftOut = 0;
    m_packet.bytes.assign(bytes.begin(), bytes.end());  // its room kept from picture to picture
    m_packet.at = m_slots++;
    m_packet.keyframe = keyframe;
    return Hand(order, byTimes);
}

bool WriterFeed::LeftOut(uint64_t slots) { return HandGap(PacketKind::LeftOut, slots, m_slots); }

bool WriterFeed::PassTime(uint64_t samples) {
    return PassesTime() && HandGap(PacketKind::SoundLeftOut, samples, m_samples);
}

// The gap starts at the clock's old value: with 10 slots handed on, LeftOut(3) is placed at 10 and
// the next picture at 13.
bool WriterFeed::HandGap(PacketKind kind, uint64_t count, uint64_t& clock) {
    m_packet.kind = kind;
    m_packet.samples = 0;
    m_packet.leftOut = count;
    m_packet.bytes.clear();
    m_packet.at = clock;
    clock += count;
    m_packet.keyframe = false;
    return Hand(OrderCount(), SlotsByTimes());
}

bool WriterFeed::WriteSound(const uint8_t* data, size_t size, uint64_t samples) {
    m_packet.kind = PacketKind::Sound;
    m_packet.leftOut = 0;
    m_packet.bytes.assign(1, Span{data, size});
    m_packet.at = m_samples;
    m_packet.keyframe = true;
    m_packet.samples = static_cast<uint32_t>(samples);
    m_samples += samples;
    return Hand(OrderCount(), SlotsByTimes());
}

bool WriterFeed::Hand(const OrderCount& order, const SlotsByTimes& byTimes) {
    m_packet.shownAfter = 0;
    if (!m_writer.StoresRuns()) return m_writer.Write(m_packet);
    // The packet that ends a run is not part of it: the old run is written first, then this packet
    // opens the next.
    if (!m_run.Empty() && m_writer.RunEndsBefore(m_run, m_packet) && !EndRun()) return false;
    m_run.Add(m_packet);
    if (m_packet.kind == PacketKind::Picture) m_pictures.push_back({order, byTimes, m_packet.at});
    return true;
}

bool WriterFeed::EndRun() {
    // Where each picture is shown, now that the pictures decoded after it are known.
    const std::vector<PacketRun::Entry>& entries = m_run.Entries();
    const bool holdsGap = std::any_of(entries.begin(), entries.end(),
                                      [](const PacketRun::Entry& entry) { return entry.kind == PacketKind::LeftOut; });
    const std::vector<int32_t> shown = m_offsets.OfRun(m_pictures, holdsGap);
    size_t picture = 0;
    // `shown` has entries for pictures only, so it is indexed apart from the run: picture, sound,
    // picture take shown[0] and shown[1].
    for (size_t i = 0; i < m_run.Entries().size(); ++i) {
        if (m_run.Entries()[i].kind == PacketKind::Picture) m_run.At(i).shownAfter = shown[picture++];
    }
    const bool ok = m_writer.WriteRun(m_run);
    // Emptied even when the write failed, so the run is not handed over twice.
    m_run.Clear();
    m_pictures.clear();
    return ok;
}

bool WriterFeed::Finish() { return !m_writer.StoresRuns() || m_run.Empty() || EndRun(); }
