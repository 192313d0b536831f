// What every container writer takes from the pipeline: finished packets
// (Packets.h) in decoding order, pictures at the stream's constant rate and
// sound between them, in the order the pipeline interleaves them. A writer
// either stores each packet as it comes (AVI) or stores runs of them (MP4
// fragments, Matroska clusters), whose ends it decides; each writer decides
// only how its container stores what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transcoda/formats/UnitForm.h"
#include "transcoda/writers/shared/Packets.h"

// What a writer stored, counted as it stored it: the figures a report gives
// are these, never what the pipeline meant to write.
struct WriterTally {
    uint64_t pictures = 0;      // pictures stored
    uint64_t leftOutSlots = 0;  // slots of pictures left out (a gap kept as time)
    uint64_t soundSamples = 0;  // samples of sound stored per channel, silence included
    uint64_t overBound = 0;     // pictures not stored: the output had reached its bound
};

class MediaWriter {
public:
    virtual ~MediaWriter() = default;

    // How the pictures' units must be framed.
    virtual UnitForm UnitsForm() const = 0;
    // Whether packets are stored in runs (WriteRun) rather than one by one (Write).
    virtual bool StoresRuns() const = 0;
    // For a writer of runs: whether `next` begins a new run after `run` (not empty).
    virtual bool RunEndsBefore(const PacketRun& run, const Packet& next) const {
        (void)run;
        (void)next;
        return false;
    }

    virtual bool Begin() = 0;
    // The decoder configuration record of the pictures (avcC / hvcC), from
    // the first picture's parameter sets; given with the first picture,
    // before it is written. (AVI keeps the parameter sets in band only.)
    // The same parameter sets behind start codes come with it.
    void SetDecoderConfiguration(const std::vector<uint8_t>& record, const std::vector<uint8_t>& parameterSets) {
        m_configuration = record;
        m_parameterSets = parameterSets;
    }
    virtual bool Write(const Packet& packet) {
        (void)packet;
        return false;
    }
    // The bytes a writer of runs keeps in front of each picture and sound
    // of a run for its own header of it.
    virtual size_t PacketHeadroom() const { return 0; }
    virtual bool WriteRun(PacketRun& run) {
        (void)run;
        return false;
    }
    // The picture size to declare, when it differs from the format's (a
    // stream whose size changes: the largest, so players allocate enough).
    virtual void SetPictureSize(uint32_t width, uint32_t height) = 0;
    // The first `slots` picture slots are decoded but not shown (the pictures
    // from a key picture up to a window's start), where the format can say
    // so; before the first run.
    virtual void HideLead(uint64_t slots) { (void)slots; }
    // Completes the file (indexes, headers); the file stays open.
    virtual bool Finish() = 0;

    // The output may grow up to `bytes`, indexes counted; a packet that would
    // pass it is left out, so that no input can make the file grow without
    // bound. Unlimited until called.
    void AllowUpTo(uint64_t bytes) { m_allowance = bytes; }
    // Pictures left out that still fit in what is allowed.
    virtual uint64_t LeftOutAllowed() const { return UINT64_MAX; }
    // What a gap of `slots` pictures and `soundSeconds` of sound costs the
    // file where it is kept as filler (empty chunks, silence); a format of
    // timestamps keeps it for nothing.
    virtual uint64_t FillerBytes(uint64_t slots, double soundSeconds) const {
        (void)slots;
        (void)soundSeconds;
        return 0;
    }
    // Whether sound nobody recorded may pass as time alone (SoundLeftOut),
    // not as silence: a format whose sound carries its own timestamps.
    virtual bool KeepsSoundTime() const { return false; }
    const WriterTally& Tally() const { return m_tally; }
    // Picture slots written so far, left-out ones included.
    virtual uint64_t SlotsWritten() const = 0;
    // The date and time the recording began (seconds since 1970, 0 when
    // unknown), for the container's own field of it; before Begin.
    void SetRecordedAt(uint64_t seconds) { m_recordedAt = seconds; }
    // Words that say what the output was made from, kept in the container's
    // padding, which every reader passes over (AVI: JUNK, MP4: free,
    // Matroska: Void), for a tool to tell its own outputs; before Begin.
    void SetSourceMark(const std::string& words) { m_sourceMark = words; }
    // The time of day (ms since 1970) at presentation time 0, for a track of
    // the time of day; before the first picture is written.
    void SetTimeOfDay(int64_t ms) { m_timeOfDayMs = ms; }

protected:
    // Counts a picture or a sound chunk of `samples` as stored, or as left out for the bound.
    void Count(bool picture, uint32_t samples, bool stored) {
        if (!stored) {
            m_tally.overBound += picture ? 1 : 0;
        } else if (picture) {
            ++m_tally.pictures;
        } else {
            m_tally.soundSamples += samples;
        }
    }

    std::vector<uint8_t> m_configuration;
    std::vector<uint8_t> m_parameterSets;
    uint64_t m_allowance = UINT64_MAX;
    WriterTally m_tally;
    uint64_t m_recordedAt = 0;
    std::string m_sourceMark;
    int64_t m_timeOfDayMs = 0;
};
