#include "transcoda/containers/framings/FramingReader.h"

#include <cstring>
#include <utility>

#include "transcoda/io/ZeroRuns.h"

FramingReader::FramingReader(const FramingRow& row, Sink sink)
    : m_row(row), m_clock(m_row), m_sink(std::move(sink)), m_skip(row.firstFrame) {
    const std::vector<uint8_t> zeros(m_row.header + 8, 0);
    size_t frame = 0;
    m_zeroIsFrame = m_row.FrameAt(zeros.data(), frame);
}

void FramingReader::Feed(const uint8_t* data, size_t size, uint8_t* room) {
    const size_t skipped = static_cast<size_t>(m_skip < size ? m_skip : size);
    m_skip -= skipped;
    m_bytes.Append(data + skipped, size - skipped, room);
    Parse(false);
    // Only the unfinished tail is kept.
    m_bytes.Carry(m_at);
    m_at = 0;
}

bool FramingReader::PassesOverZeros() const {
    if (m_ended) return true;
    return m_searching && m_skip == 0 && !m_zeroIsFrame && AllZero(m_bytes.Data() + m_at, m_bytes.Size() - m_at);
}

void FramingReader::Finish() {
    Parse(true);
    if (!m_last.empty()) EmitBytes(m_last.data(), m_last.size());
    m_last.clear();
    m_bytes.Carry(m_bytes.Size());
    m_at = 0;
}

bool FramingReader::HeaderAt(size_t at, size_t& frame) const {
    if (at + m_row.Shortest() > m_bytes.Size()) return false;
    const uint8_t* header = m_bytes.Data() + at;
    const KindRow* kind = m_row.KindAt(header);
    return kind != nullptr && at + kind->header <= m_bytes.Size() && m_row.FrameAt(header, frame);
}

size_t FramingReader::SearchFrom(size_t at) const {
    const size_t size = m_bytes.Size();
    const uint8_t* data = m_bytes.Data();
    if (at >= size) return size;
    bool zeroMagic = true;
    for (uint8_t i = 0; i < m_row.magicSize; ++i) zeroMagic = zeroMagic && m_row.magic[i] == 0;
    // Only where the magic's first byte that is not zero stands.
    if (m_row.hasMagic && !zeroMagic) return NextMagicFrom(data, size, at, m_row.magic, m_row.magicSize, m_row.magicOffset);
    if (m_zeroIsFrame) return at;
    // A header of zeros is no frame: none begins more than a header's
    // length before the first byte that is not zero.
    const size_t nonZero = at + FirstNonZero(data + at, size - at);
    const size_t past = nonZero + 1 >= m_row.header ? nonZero + 1 - m_row.header : 0;
    return past > at ? past : at;
}

bool FramingReader::ZeroedAcross(size_t end) const {
    constexpr size_t kZeroRun = 16;  // more zeros in a row than a payload's end holds
    const uint8_t* data = m_bytes.Data();
    if (end < kZeroRun || data[end] != 0) return false;
    for (size_t i = end - kZeroRun; i < end; ++i)
        if (data[i] != 0) return false;
    return true;
}

bool FramingReader::TrailerFits(size_t at, size_t frame) const {
    if (!m_row.trailerHasMagic || at + frame > m_bytes.Size()) return true;
    size_t offset = 0, size = 0;
    const uint8_t* bytes = m_bytes.Data() + at;
    if (!m_row.PayloadOf(bytes, frame, offset, size)) return false;
    return std::memcmp(bytes + offset + size, m_row.trailerMagic, 4) == 0;
}

size_t FramingReader::BrokenFrameEnd(size_t at, bool end, bool& given) const {
    given = true;
    const KindRow* kind = m_row.KindAt(m_bytes.Data() + at);
    const size_t size = m_bytes.Size();
    for (size_t next = SearchFrom(at + kind->header); next < size; next = SearchFrom(next + 1)) {
        if (next - at > kMaxRecorderFrame) return 0;
        size_t frame = 0;
        if (next + m_row.header > size && !end) break;
        if (!HeaderAt(next, frame)) continue;
        const size_t after = next + frame;
        size_t afterFrame = 0;
        if (after + m_row.header > size && !end) break;
        if (after == size || HeaderAt(after, afterFrame)) return next;
    }
    given = end;
    return 0;
}

void FramingReader::Parse(bool end) {
    const size_t header = m_row.header;
    for (;;) {
        if (m_ended) {
            m_at = m_bytes.Size();
            return;
        }
        const size_t have = m_bytes.Size() - m_at;
        if (have < header && (!end || have < m_row.Shortest())) return;
        const KindRow* kind = m_row.KindAt(m_bytes.Data() + m_at);
        if (kind != nullptr && kind->carries == Carries::Index && !m_searching) {
            m_ended = true;  // the recorder's index: no frame follows
            continue;
        }
        size_t frame = 0;
        if (!HeaderAt(m_at, frame)) {
            // A frame whose length is broken, its magic and kind whole, is
            // kept up to the frame after it.
            if (!m_searching && m_row.hasMagic && kind != nullptr && have >= kind->header) {
                bool given = false;
                const size_t to = BrokenFrameEnd(m_at, end, given);
                if (!given) return;
                if (to > 0) {
                    Emit(m_at, to - m_at, true);
                    m_at = to;
                    continue;
                }
            }
            m_at = SearchFrom(m_at + 1);  // not a frame here: search on
            m_searching = true;
            continue;
        }
        if (have < frame) {
            if (!end) return;
            if (!m_searching) return;  // cut off by the end of the file
            m_at = SearchFrom(m_at + 1);
            continue;
        }
        // The header after it confirms the length: it is a frame too, or the file ends there.
        const size_t next = m_at + frame;
        size_t nextFrame = 0;
        bool confirmed;
        if (m_bytes.Size() - next < header) {
            if (!end) return;
            // A header cut off by the end of the file confirms nothing, and denies nothing.
            confirmed = !m_searching || next == m_bytes.Size() || HeaderAt(next, nextFrame);
        } else {
            confirmed = HeaderAt(next, nextFrame);
            // Without a magic, two frames that agree by chance are likely:
            // after damage a picture must be among them.
            if (confirmed && m_searching && !m_row.hasMagic) {
                const bool picture = KindOf(m_row, m_bytes.Data() + m_at, frame) == FrameKind::Video ||
                                     (next + nextFrame <= m_bytes.Size() &&
                                      KindOf(m_row, m_bytes.Data() + next, nextFrame) == FrameKind::Video);
                if (!picture && next + nextFrame > m_bytes.Size() && !end) return;
                confirmed = picture;
            }
        }
        confirmed = confirmed && TrailerFits(m_at, frame);
        // With a magic, a frame that no header follows is whole when no
        // header stands inside it either: its length was right, and what
        // follows is something else (a new file header, the recorder
        // starting again, zeros). A broken length that runs past the next
        // frame shows that frame's magic inside.
        if (!confirmed && !m_searching && m_row.hasMagic && m_bytes.Size() - next >= header && TrailerFits(m_at, frame) &&
            !ZeroedAcross(next) && !HeaderInside(m_at, next)) {
            Emit(m_at, frame);
            m_at = next;
            // A header there whose magic and kind are whole has a broken length: it is still in step.
            m_searching = m_row.KindAt(m_bytes.Data() + next) == nullptr;
            continue;
        }
        // Without a magic, a frame whose length lands on what reads as a
        // header but for its length (its kind one the recording uses, its
        // time near this frame's) is whole: the damage is the next frame's.
        if (!confirmed && !m_searching && !m_row.hasMagic && m_bytes.Size() - next >= header && ResemblesHeader(m_at, next)) {
            Emit(m_at, frame);
            m_at = next;
            m_searching = true;
            continue;
        }
        if (!confirmed) {
            // A whole frame that nothing readable follows may be the last:
            // it is kept aside, and handed on if no frame follows it at all
            // (an index, zeros or the recorder's own tail after it).
            if (!m_searching && next <= m_bytes.Size() && TrailerFits(m_at, frame)) m_last.assign(m_bytes.Data() + m_at, m_bytes.Data() + next);
            m_at = SearchFrom(m_at + 1);
            m_searching = true;
            continue;
        }
        m_searching = false;
        m_last.clear();
        Emit(m_at, frame);
        m_at = next;
    }
}

bool FramingReader::ResemblesHeader(size_t frame, size_t next) const {
    const uint8_t* header = m_bytes.Data() + next;
    if (m_row.Timed()) return m_clock.Near(header, m_bytes.Data() + frame, kNearbyTime);
    if (!m_row.kind.present) return false;
    const KindRow* kind = m_row.KindAt(header);
    return kind != nullptr && kind->carries != Carries::Data;
}

bool FramingReader::HeaderInside(size_t from, size_t to) const {
    size_t frame = 0;
    for (size_t at = SearchFrom(from + 1); at + m_row.Shortest() <= to; at = SearchFrom(at + 1))
        if (HeaderAt(at, frame)) return true;
    return false;
}

void FramingReader::Emit(size_t at, size_t frame, bool lengthBroken) {
    m_last.clear();
    EmitBytes(m_bytes.Data() + at, frame, lengthBroken);
}

void FramingReader::EmitBytes(const uint8_t* bytes, size_t frame, bool lengthBroken) {
    const KindRow* kind = m_row.KindAt(bytes);
    if (kind == nullptr) return;
    RecorderFrame out;
    size_t offset = 0;
    if (lengthBroken) {
        // The bytes up to the next frame, less the trailer.
        offset = kind->header + (kind->extension.present ? bytes[kind->extension.offset] : 0) + kind->payloadSkip;
        if (frame < offset + m_row.trailer) return;
        out.size = frame - offset - m_row.trailer;
    } else if (!m_row.PayloadOf(bytes, frame, offset, out.size)) {
        return;
    }
    out.payload = bytes + offset;
    out.frameBytes = frame;
    out.kind = CarriedBy(*kind, out.payload, out.size);
    if (out.kind == FrameKind::Other) {
        m_otherBytes += frame;
        return;
    }
    out.time = 0;
    out.timed = m_clock.TimeOf(bytes, *kind, out.time);
    out.wallClock = m_row.DateAt(bytes, *kind);
    out.hasChannel = m_row.channel.present;
    out.channel = out.hasChannel ? m_row.channel.Read(bytes) : 0;
    out.sound = out.kind == FrameKind::Sound ? SoundNamedIn(m_row, bytes, frame) : NamedSound();
    m_sink(out);
}
