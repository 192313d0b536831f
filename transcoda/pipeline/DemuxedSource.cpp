/*
 * Splits a container's stream into video units and sound frames as blocks arrive. Parse feeds the
 * demuxer, which calls Take for its pieces; the chosen video goes to m_video, the sound to
 * m_framer once that exists. Sound with a declared codec gets its framer straight from a packet,
 * while undeclared streams are collected by Sniff and settled by Decide. Whichever stream gets a
 * framer first stays the sound for good. Finish has to come last, to bring out what the demuxer,
 * the held streams and the framer still keep.
 */
#include "transcoda/pipeline/DemuxedSource.h"

#include "transcoda/containers/ProgramStream.h"
#include "transcoda/containers/TransportStream.h"

DemuxedSource::DemuxedSource(const ContainerGuess& guess) : m_skip(guess.offset) {
    ElementarySink sink = [this](const ElementaryPiece& piece) { Take(piece); };
    if (guess.container == Container::TransportStream) {
        m_demuxer.reset(new TransportStreamDemuxer(sink, guess.stride));
    } else {
        m_demuxer.reset(new ProgramStreamDemuxer(sink));
    }
}

void DemuxedSource::Parse(const uint8_t* data, size_t size, uint8_t* room) {
    // The header may span several blocks: an offset of 40 with 32-byte blocks skips 32 bytes, then
    // 8, and nothing after that.
    const size_t skipped = static_cast<size_t>(m_skip < size ? m_skip : size);
    m_skip -= skipped;
    m_demuxer->Feed(data + skipped, size - skipped, room);
}

void DemuxedSource::Finish() {
    m_demuxer->Finish();
    // A short recording: what little sound was held still tells.
    while (!m_framer && !m_sniffing.empty()) Decide(m_sniffing.begin()->first);
    m_video.Finish();
    if (m_framer) m_framer->Flush(m_sound);
}

void DemuxedSource::Take(const ElementaryPiece& piece) {
    if (piece.kind == StreamKind::Video) {
        const bool codecKnown = piece.codec == DeclaredCodec::H264 || piece.codec == DeclaredCodec::H265 ||
                                piece.codec == DeclaredCodec::Unspecified;
        if (!m_haveVideo && codecKnown) {
            m_haveVideo = true;
            m_videoStream = piece.stream;
        }
        if (!m_haveVideo || piece.stream != m_videoStream) return;
        m_video.Feed(piece.data, piece.size, piece.startsPacket, piece.time);
        return;
    }
    if (piece.kind != StreamKind::Audio) return;
    if (!m_framer) {
        if (m_otherSound.count(piece.stream) != 0) return;
        if (piece.codec == DeclaredCodec::Unspecified) {
            Sniff(piece);
            return;
        }
        // The framer is made from the bytes that open a packet, so a piece from a packet's middle
        // is passed over until the next start.
        if (!piece.startsPacket) return;
        m_framer = MakeAudioFramer(piece.codec, piece.data, piece.size);
        if (!m_framer) {
            m_otherSound.insert(piece.stream);  // a declared codec the AVI cannot take
            if (m_notTaken.empty()) m_notTaken = "a sound stream was left out: its container declares a codec no output takes";
            return;
        }
        m_audioStream = piece.stream;
        m_sniffing.clear();
    }
    if (piece.stream != m_audioStream) return;
    m_framer->Add(piece.data, piece.size, piece.startsPacket, piece.time, m_sound);
}

void DemuxedSource::Sniff(const ElementaryPiece& piece) {
    // A sound stream that declares nothing is held, from a packet's start,
    // until its content tells what it is (SniffAudio); then what was held
    // goes to its framer.
    auto found = m_sniffing.find(piece.stream);
    if (found == m_sniffing.end()) {
        if (!piece.startsPacket || m_sniffing.size() >= kMaxSniffed) return;
        found = m_sniffing.emplace(piece.stream, Held()).first;
    }
    Held& held = found->second;
    // An offset is kept rather than a pointer, since `bytes` may move as it grows.
    held.pieces.push_back({held.bytes.size(), piece.size, piece.startsPacket, piece.time});
    held.bytes.insert(held.bytes.end(), piece.data, piece.data + piece.size);
    if (held.bytes.size() >= kSniffBytes) Decide(piece.stream);
}

void DemuxedSource::Decide(uint32_t stream) {
    // Moved out first, because the erase here and the clear further down would otherwise destroy
    // the bytes still to be replayed.
    Held held = std::move(m_sniffing[stream]);
    m_sniffing.erase(stream);
    const DeclaredCodec codec = SniffAudio(held.bytes.data(), held.bytes.size());
    m_framer = codec == DeclaredCodec::Unspecified ? nullptr : MakeAudioFramer(codec, held.bytes.data(), held.bytes.size());
    if (!m_framer) {
        m_otherSound.insert(stream);
        if (m_notTaken.empty())
            m_notTaken = "a stream that may be sound was left out: its container does not say what it is, and its bytes "
                         "are no sound this converter knows";
        return;
    }
    m_audioStream = stream;
    m_sniffing.clear();
    for (const HeldPiece& piece : held.pieces)
        m_framer->Add(held.bytes.data() + piece.offset, piece.size, piece.startsPacket, piece.time, m_sound);
}
