// A program or transport stream as a source: the demuxer's pieces of the
// first video stream become NAL units (through an Annex-B splitter, each unit
// with the timestamps of the PES packet it begins), and the first sound
// stream the outputs can take becomes audio frames. Other streams are left out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "transcoda/audio/AudioFrames.h"
#include "transcoda/containers/ContainerProbe.h"
#include "transcoda/containers/ElementaryStreams.h"
#include "transcoda/pipeline/ParsedSource.h"

class DemuxedSource : public ParsedSource {
public:
    explicit DemuxedSource(const ContainerGuess& guess);

    void Finish() override;
    bool Timed() const override { return true; }
    std::string SoundNotTaken() const override { return m_framer ? "" : m_notTaken; }

private:
    void Parse(const uint8_t* data, size_t size, uint8_t* room) override;
    void Take(const ElementaryPiece& piece);
    void Sniff(const ElementaryPiece& piece);
    void Decide(uint32_t stream);

    // Sound streams that declare no codec, held until their content tells.
    static constexpr size_t kMaxSniffed = 8;
    struct HeldPiece {
        size_t offset, size;
        bool startsPacket;
        PesTimestamps time;
    };
    struct Held {
        std::vector<uint8_t> bytes;
        std::vector<HeldPiece> pieces;
    };
    std::map<uint32_t, Held> m_sniffing;

    std::unique_ptr<Demuxer> m_demuxer;
    uint64_t m_skip;  // a recorder's header before the first packet
    bool m_haveVideo = false;
    uint32_t m_videoStream = 0;
    uint32_t m_audioStream = 0;  // once m_framer is made
    std::set<uint32_t> m_otherSound;  // streams whose sound no output can take
    std::string m_notTaken;           // why the first of them was left out
};
