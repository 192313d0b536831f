// Everything the conversion writes passes here on its way to the writer, as
// finished packets: pictures (their units already framed as the writer
// declared), pictures left out, and sound. For a writer that stores runs
// (fragments, clusters) the packets gather into a run until the writer ends
// it; where each of the run's pictures is shown is decided then, once, from
// their order counts (or their container's timestamps), and the run is
// handed over whole. A writer that stores packets as they come gets each at
// once, its bytes where they lie.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/audio/SoundSink.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/formats/Spans.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/video/PresentationOffsets.h"
#include "transcoda/writers/shared/MediaWriter.h"

class WriterFeed : public SoundSink {
public:
    WriterFeed(MediaWriter& writer, Codec codec, const AudioFormat& audio);

    // A picture; the first one also gives the writer its decoder configuration.
    bool Picture(const std::vector<Span>& bytes, bool keyframe, const OrderCount& order, const SlotsByTimes& byTimes);
    bool LeftOut(uint64_t slots);
    bool WriteSound(const uint8_t* data, size_t size, uint64_t samples) override;
    bool PassesTime() const override { return m_writer.KeepsSoundTime(); }
    bool PassTime(uint64_t samples) override;
    // Hands over the run still gathering.
    bool Finish();

    // Picture slots handed on, left-out ones included (for a writer that
    // stores packets as they come: those it has stored).
    uint64_t Slots() const { return m_writer.StoresRuns() ? m_slots : m_writer.SlotsWritten(); }
    // Pictures left out that still fit in the output's bound.
    uint64_t LeftOutAllowed() const { return m_writer.LeftOutAllowed(); }

private:
    bool Hand(const OrderCount& order, const SlotsByTimes& byTimes);
    // A gap of `count` slots or samples, from `clock` on (which it moves past the gap).
    bool HandGap(PacketKind kind, uint64_t count, uint64_t& clock);
    bool EndRun();

    MediaWriter& m_writer;
    Codec m_codec;
    AudioFormat m_audio;
    bool m_configured = false;
    uint64_t m_slots = 0;
    uint64_t m_samples = 0;
    Packet m_packet;  // the one being handed, its room kept
    PacketRun m_run;
    // Of the run's pictures, in order: what says where each is shown.
    std::vector<RunPicture> m_pictures;
    PresentationOffsets m_offsets;
};
