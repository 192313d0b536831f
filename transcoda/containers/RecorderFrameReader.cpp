#include "transcoda/containers/RecorderFrameReader.h"

#include <utility>

#include "transcoda/formats/Timestamps.h"

RecorderFrameReader::RecorderFrameReader(const FrameLayout& layout, Sink sink)
    : m_layout(layout), m_sink(std::move(sink)), m_skip(layout.firstFrame) {}

void RecorderFrameReader::Feed(const uint8_t* data, size_t size) {
    const size_t skipped = static_cast<size_t>(m_skip < size ? m_skip : size);
    m_skip -= skipped;
    m_bytes.Append(data + skipped, size - skipped);
    Parse(false);
    // Only the unfinished tail is kept.
    m_bytes.Carry(m_at);
    m_at = 0;
}

void RecorderFrameReader::Finish() {
    Parse(true);
    m_bytes.Carry(m_bytes.Size());
    m_at = 0;
}

bool RecorderFrameReader::HeaderAt(size_t at, size_t& frame) const {
    return at + m_layout.header <= m_bytes.Size() && m_layout.FrameAt(m_bytes.Data() + at, frame);
}

void RecorderFrameReader::Parse(bool end) {
    const size_t header = m_layout.header;
    for (;;) {
        const size_t have = m_bytes.Size() - m_at;
        if (have < header) return;
        size_t frame = 0;
        if (!HeaderAt(m_at, frame)) {
            ++m_at;  // not a frame here: search on
            m_searching = true;
            continue;
        }
        if (have < frame) {
            if (!end) return;
            if (!m_searching) return;  // cut off by the end of the file
            ++m_at;
            continue;
        }
        // The header after it confirms the length: it is a frame too, or the file ends there.
        const size_t next = m_at + frame;
        size_t nextFrame = 0;
        bool confirmed;
        if (m_bytes.Size() - next < header) {
            if (!end) return;
            // A header cut off by the end of the file confirms nothing, and denies nothing.
            confirmed = !m_searching || next == m_bytes.Size();
        } else {
            confirmed = HeaderAt(next, nextFrame);
            // Without a magic, two frames that agree by chance are likely:
            // after damage a picture must be among them.
            if (confirmed && m_searching && !m_layout.hasMagic) {
                const bool picture = KindOf(m_layout, m_bytes.Data() + m_at, frame) == FrameKind::Video ||
                                     (next + nextFrame <= m_bytes.Size() &&
                                      KindOf(m_layout, m_bytes.Data() + next, nextFrame) == FrameKind::Video);
                if (!picture && next + nextFrame > m_bytes.Size() && !end) return;
                confirmed = picture;
            }
        }
        // With a magic, a frame that no header follows is whole when no
        // header stands inside it either: its length was right, and what
        // follows is something else (a new file header, the recorder
        // starting again). A broken length that runs past the next frame
        // shows that frame's magic inside.
        if (!confirmed && !m_searching && m_layout.hasMagic && m_bytes.Size() - next >= header && !HeaderInside(m_at, next)) {
            Emit(m_at, frame);
            m_at = next;
            m_searching = true;
            continue;
        }
        // Without a magic, a frame whose length lands on what reads as a
        // header but for its length (its kind one the recording uses, its
        // time near this frame's) is whole: the damage is the next frame's.
        if (!confirmed && !m_searching && !m_layout.hasMagic && m_bytes.Size() - next >= header && ResemblesHeader(m_at, next)) {
            Emit(m_at, frame);
            m_at = next;
            m_searching = true;
            continue;
        }
        if (!confirmed) {
            ++m_at;
            m_searching = true;
            continue;
        }
        m_searching = false;
        Emit(m_at, frame);
        m_at = next;
    }
}

bool RecorderFrameReader::ResemblesHeader(size_t frame, size_t next) const {
    const uint8_t* header = m_bytes.Data() + next;
    if (m_layout.Timed()) {
        const int64_t step = TimestampDelta(m_layout.ClockAt90kHz(header), m_layout.ClockAt90kHz(m_bytes.Data() + frame));
        return step >= -kNearbyTime && step <= kNearbyTime;
    }
    if (!m_layout.kind.present) return false;
    const uint8_t kind = header[m_layout.kind.offset];
    return m_layout.videoKinds.test(kind) || kind == m_layout.soundKind;
}

bool RecorderFrameReader::HeaderInside(size_t from, size_t to) const {
    size_t frame = 0;
    for (size_t at = from + 1; at + m_layout.header <= to; ++at)
        if (HeaderAt(at, frame)) return true;
    return false;
}

void RecorderFrameReader::Emit(size_t at, size_t frame) {
    const uint8_t* bytes = m_bytes.Data() + at;
    RecorderFrame out;
    out.kind = KindOf(m_layout, bytes, frame);
    size_t offset = 0;
    if (out.kind == FrameKind::Other || !m_layout.PayloadOf(bytes, frame, offset, out.size)) return;
    out.payload = bytes + offset;
    out.timed = m_layout.Timed();
    out.time = out.timed ? m_layout.ClockAt90kHz(bytes) : 0;
    out.wallClock = m_layout.wallClock.present ? m_layout.wallClock.Read(bytes) : 0;
    m_sink(out);
}
