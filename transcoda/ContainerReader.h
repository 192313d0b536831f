// Reads a program or transport stream: the demuxer's pieces of the first
// video stream become NAL units (through an Annex-B splitter, each unit with
// the timestamps of the PES packet it begins), and the first sound stream
// the AVI can take becomes audio frames. Other streams are left out.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "transcoda/AnnexB.h"
#include "transcoda/AudioFrames.h"
#include "transcoda/ContainerProbe.h"
#include "transcoda/ElementaryStreams.h"

class ContainerReader {
public:
    explicit ContainerReader(const ContainerGuess& guess);

    // A block of the file (from the container's first packet on). Units
    // handed out before are no longer valid afterwards.
    void Feed(const uint8_t* data, size_t size);
    void Finish();

    // The next NAL unit of the video; `time` has the timestamps of the PES
    // packet the unit is the first to begin in (none otherwise).
    bool NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time);

    // Audio frames in order, for the caller to take from the front.
    std::deque<AudioFrame>& Sound() { return m_sound; }
    // The sound's format (Present() once known) and the byte of silence.
    AudioFormat SoundFormat() const { return m_framer ? m_framer->Format() : AudioFormat(); }
    int SilenceByte() const { return m_framer ? m_framer->SilenceByte() : -1; }

private:
    void Take(const ElementaryPiece& piece);

    std::unique_ptr<Demuxer> m_demuxer;
    AnnexBSplitter m_video;
    bool m_haveVideo = false;
    uint32_t m_videoStream = 0;
    uint64_t m_videoBytes = 0;  // fed to the splitter so far
    std::deque<std::pair<uint64_t, PesTimestamps>> m_videoPackets;  // where each stamped PES began
    uint32_t m_audioStream = 0;  // once m_framer is made
    std::set<uint32_t> m_otherSound;  // streams whose sound the AVI cannot take
    std::unique_ptr<AudioFramer> m_framer;
    std::deque<AudioFrame> m_sound;
};
