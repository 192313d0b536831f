// Which pictures of a recording a joined output takes, by their time of day,
// in decoding order: those from an opening time up to a closing one. The
// first picture taken is a key picture, for the output to decode from it:
// - opening at a window's start, the pictures from the key picture at or
//   before it are kept back until a picture reaches the start, then taken
//   (`lead` of them come before the start, for a format that hides them);
// - opening at the end of what the output already holds (a recording that
//   overlaps the one before), the first key picture at or after it opens.
// The pictures kept back are bounded: past kMostBytes they are let go and
// the gate opens at the next key picture instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "transcoda/formats/Spans.h"
#include "transcoda/formats/Timestamps.h"
#include "transcoda/video/PresentationOffsets.h"

struct GatedPicture {
    std::vector<uint8_t> bytes;
    bool keyframe = false;
    OrderCount order;
    PesTimestamps time;
    int64_t ms = 0;  // its time of day
};

class PictureGate {
public:
    static constexpr size_t kMostBytes = 64u << 20;
    enum class Verdict {
        Drop,     // before the opening
        KeepBack, // may lead up to the opening: copied into Kept()
        Take,     // write it (after what is kept back, if anything)
        Close,    // at or past the closing: the recording ends here
    };

    // `keyBefore`: open at the key picture at or before `openMs` (a window's
    // start, exact), else at the first at or after it, within `slackMs` (the
    // end of what the output holds, known to its slot).
    PictureGate(int64_t openMs, int64_t closeMs, bool keyBefore, double slackMs)
        : m_openMs(openMs), m_closeMs(closeMs), m_keyBefore(keyBefore), m_slack(slackMs) {}

    Verdict Judge(int64_t ms, bool keyframe, const std::vector<Span>& bytes, const OrderCount& order,
                  const PesTimestamps& time) {
        if (ms >= m_closeMs) return Verdict::Close;
        if (m_open) return Verdict::Take;
        const bool reached = static_cast<double>(ms) + m_slack >= static_cast<double>(m_openMs);
        if (!m_keyBefore) {
            if (!reached || !keyframe) return Verdict::Drop;
            m_open = true;
            return Verdict::Take;
        }
        if (keyframe) Release();  // a later key picture: what was kept is not needed
        if (reached && (keyframe || !m_kept.empty())) {
            m_open = true;
            return Verdict::Take;
        }
        if (reached || (!keyframe && m_kept.empty())) return Verdict::Drop;
        m_kept.push_back({Flatten(bytes), keyframe, order, time, ms});
        m_bytes += m_kept.back().bytes.size();
        if (m_bytes > kMostBytes) Release();
        return Verdict::KeepBack;
    }
    bool Open() const { return m_open; }
    // Where it opens: the first picture shown is the first at or after this, within the slack.
    int64_t OpenMs() const { return m_openMs; }
    double SlackMs() const { return m_slack; }
    // Pictures kept back and let go (a later key picture made them needless).
    uint64_t LetGo() const { return m_dropped; }
    // The pictures kept back, to write before the one taken.
    std::deque<GatedPicture> TakeKept() {
        std::deque<GatedPicture> kept;
        kept.swap(m_kept);
        m_bytes = 0;
        return kept;
    }

private:
    void Release() {
        m_dropped += m_kept.size();
        m_kept.clear();
        m_bytes = 0;
    }
    int64_t m_openMs, m_closeMs;
    bool m_keyBefore;
    double m_slack;
    bool m_open = false;
    std::deque<GatedPicture> m_kept;
    size_t m_bytes = 0;
    uint64_t m_dropped = 0;
};
