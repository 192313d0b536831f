#include "transcoda/containers/FrameLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "transcoda/io/StartCodes.h"

namespace {

constexpr size_t kLearnWindow = 4u << 20;  // the framing shows itself in the first few MB
constexpr size_t kLongestHeader = 64;
constexpr size_t kLongestTrailer = 64;
constexpr int64_t kLargestAdds = static_cast<int64_t>(kLongestHeader + kLongestTrailer);
constexpr size_t kFewestFrames = 12;       // chained in a row before a chain is followed further
constexpr size_t kFewestFramesWhole = 64;  // chained in a row for a framing to count, unless the file ends there
constexpr size_t kFewestPictures = 3;
constexpr size_t kFramesStudied = 512;     // for the header's other fields
constexpr size_t kMostOthersInARow = 12;   // frames without a picture before a chain is given up
constexpr size_t kAnchorsTried = 6;
constexpr size_t kMostUnitsAPicture = 16;  // slices, parameter sets, SEI, delimiters
constexpr size_t kMostFramesFollowed = 4096;  // enough to weigh a chain by
constexpr size_t kSmallestPicture = 12;       // a start code, a delimiter or slice header, a few bytes
constexpr size_t kSearchSteps = 500000;       // frames followed in all, at most

// A chain of frames by one length field: each frame's field (`distance`
// bytes before its payload) gives its size, which lands on the next frame.
struct Chain {
    HeaderField field;      // offset unused: the field stands `distance` before the payload
    size_t distance = 0;
    int64_t adds = 0;
    size_t first = 0;       // the anchor's field
    size_t end = 0;         // where the chain stopped (a field position)
    size_t frames = 0, pictures = 0;
    size_t lengths = 0;        // distinct lengths seen, up to 3: a recording's frames differ in size
    bool endsExactly = false;  // at the end of the bytes
};

uint64_t ReadAt(const uint8_t* at, uint8_t width, bool bigEndian) {
    HeaderField field;
    field.width = width;
    field.bigEndian = bigEndian;
    return field.Read(at);
}

// A payload that begins with a start code and a unit of the video.
bool BeginsPicture(const uint8_t* payload, size_t size, const UnitTest& isUnit) {
    if (!BeginsWithStartCode(payload, size)) return false;
    const size_t code = payload[2] == 1 ? 3 : 4;
    return isUnit(payload + code, size - code);
}

// Follows the chain from the field at `at`, up to `limit` frames; stops
// early (with few frames) when too many frames in a row hold no picture.
// `frames`, when given, receives where each frame's field stands and its size.
using FieldsAndSizes = std::vector<std::pair<size_t, size_t>>;
void Follow(const uint8_t* data, size_t size, Chain& chain, size_t limit, const UnitTest& isUnit, size_t& budget,
            FieldsAndSizes* frames = nullptr) {
    size_t at = chain.first;
    size_t othersInARow = 0;
    uint64_t seen[2] = {0, 0};
    chain.frames = chain.pictures = chain.lengths = 0;
    chain.endsExactly = false;
    for (;;) {
        const size_t payload = at + chain.distance;
        if (chain.frames == limit || payload > size || budget == 0) break;
        --budget;
        const uint64_t length = chain.field.Read(data + at);
        if (chain.lengths < 3 && !(chain.lengths > 0 && length == seen[0]) && !(chain.lengths > 1 && length == seen[1])) {
            if (chain.lengths < 2) seen[chain.lengths] = length;
            ++chain.lengths;
        }
        const int64_t frame = static_cast<int64_t>(length) + chain.adds;
        if (length > kMaxRecorderFrame || frame <= static_cast<int64_t>(chain.distance)) break;
        // Positions are the fields', a few bytes into each header: the last
        // frame ends that far short of where its chain would go on.
        const size_t next = at + static_cast<size_t>(frame);
        const bool last = next > size && next - size <= chain.distance;
        if (next > size && !last) break;
        if (BeginsPicture(data + payload, std::min(next, size) - payload, isUnit)) {
            ++chain.pictures;
            othersInARow = 0;
        } else if (++othersInARow > kMostOthersInARow) {
            break;
        }
        ++chain.frames;
        if (frames != nullptr) frames->push_back({at, static_cast<size_t>(frame)});
        if (last) {
            chain.end = size;
            chain.endsExactly = true;
            return;
        }
        at = next;
    }
    chain.end = at;
    chain.endsExactly = at == size;
}

bool Counts(const Chain& chain, size_t size) {
    if (chain.pictures < kFewestPictures || chain.lengths < 3) return false;
    return chain.frames >= kFewestFrames || (chain.endsExactly && chain.frames >= 4 && size < kLearnWindow);
}

// Whether the chain from a frame at `start` lands exactly on `target`.
bool LandsOn(const uint8_t* data, size_t size, const FrameLayout& layout, size_t start, size_t target, size_t& budget) {
    size_t at = start;
    while (at < target) {
        size_t frame = 0;
        if (budget == 0 || at + layout.header > size || !layout.FrameAt(data + at, frame)) return false;
        --budget;
        at += frame;
    }
    return at == target;
}

bool SameAcross(const uint8_t* data, const std::vector<size_t>& starts, size_t offset, size_t width) {
    if (starts.empty()) return false;
    const uint8_t* first = data + starts.front() + offset;
    bool allZero = true;
    for (size_t i = 0; i < width; ++i) allZero = allZero && first[i] == 0;
    if (allZero) return false;  // zeros say nothing: padding, high bytes of small numbers
    for (const size_t start : starts)
        if (std::memcmp(data + start + offset, first, width) != 0) return false;
    return true;
}

// The recorder's clock: a field that grows from picture to picture by a
// step that makes a frame rate a camera has (3 to 65 pictures a second) in
// one of the units recorders use; the unit nearest to 25 pictures a second.
void LearnClock(const uint8_t* data, const std::vector<size_t>& pictures, FrameLayout& layout) {
    if (pictures.size() < 4) return;
    double bestDistance = 1e9;
    for (const uint8_t width : {uint8_t(8), uint8_t(4)}) {
        for (size_t offset = 0; offset + width <= layout.header; ++offset) {
            for (const bool bigEndian : {false, true}) {
                HeaderField field{true, static_cast<uint8_t>(offset), width, bigEndian};
                std::vector<int64_t> steps;
                size_t forward = 0;
                for (size_t i = 1; i < pictures.size(); ++i) {
                    const int64_t step = static_cast<int64_t>(field.Read(data + pictures[i]) - field.Read(data + pictures[i - 1]));
                    forward += step > 0;
                    steps.push_back(step);
                }
                if (forward * 10 < steps.size() * 9) continue;
                // A clock's lowest byte moves with nearly every picture; a
                // counter in a field's high bytes leaves it be.
                size_t lowMoves = 0;
                const size_t lowest = offset + (bigEndian ? width - 1 : 0);
                for (size_t i = 1; i < pictures.size(); ++i) lowMoves += data[pictures[i] + lowest] != data[pictures[i - 1] + lowest];
                if (lowMoves * 2 < steps.size()) continue;
                std::vector<int64_t> sorted = steps;
                std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
                const double step = static_cast<double>(sorted[sorted.size() / 2]);
                if (step <= 0) continue;
                // A clock moves by about one step a picture; a field whose
                // high half is another field jumps far now and then.
                bool steady = true;
                for (const int64_t each : steps) steady = steady && std::fabs(static_cast<double>(each)) <= 1000 * step;
                if (!steady) continue;
                const struct { ClockUnit unit; double ticks; } units[] = {
                    {ClockUnit::Milliseconds, 1e3}, {ClockUnit::Ticks90kHz, 9e4}, {ClockUnit::Microseconds, 1e6}};
                for (const auto& unit : units) {
                    const double rate = unit.ticks / step;
                    if (rate < 3 || rate > 65) continue;
                    const double distance = std::fabs(std::log(rate / 25.0));
                    // 64-bit fields are tried first: a 32-bit clock read with
                    // a constant high half gives the same times.
                    if (distance < bestDistance - 1e-9) {
                        bestDistance = distance;
                        layout.clock = field;
                        layout.clockUnit = unit.unit;
                    }
                }
            }
        }
        if (layout.clock.present) break;
    }
}

// Seconds since 1970 within 2000-2100 that never step back, move little
// from frame to frame, and move by about as much as the clock over the
// frames studied.
void LearnWallClock(const uint8_t* data, const std::vector<size_t>& starts, FrameLayout& layout) {
    if (starts.size() < 4) return;
    for (size_t offset = 0; offset + 4 <= layout.header; ++offset) {
        for (const bool bigEndian : {false, true}) {
            HeaderField field{true, static_cast<uint8_t>(offset), 4, bigEndian};
            auto overlaps = [&](size_t at, size_t width) { return field.offset < at + width && at < field.offset + 4u; };
            if ((layout.clock.present && overlaps(layout.clock.offset, layout.clock.width)) ||
                (layout.hasMagic && overlaps(layout.magicOffset, 4)) || overlaps(layout.length.offset, layout.length.width))
                continue;
            // From frame to frame the seconds stay or move by one or two
            // (but for one frame in a hundred: the recorder may pause); a
            // field that runs into a counter or the seconds' own low byte
            // moves by hundreds.
            bool fits = true;
            uint64_t previous = 0;
            size_t leaps = 0;
            for (size_t i = 0; i < starts.size() && fits; ++i) {
                const uint64_t seconds = field.Read(data + starts[i]);
                fits = seconds >= 946684800ull && seconds < 4102444800ull && seconds >= previous;
                leaps += i > 0 && seconds - previous > 2;
                previous = seconds;
            }
            if (!fits || leaps * 100 > starts.size()) continue;
            const uint64_t span = field.Read(data + starts.back()) - field.Read(data + starts.front());
            if (layout.clock.present) {
                const double clockSpan =
                    static_cast<double>(layout.ClockAt90kHz(data + starts.back()) - layout.ClockAt90kHz(data + starts.front())) / 9e4;
                if (std::fabs(static_cast<double>(span) - clockSpan) > 2.0) continue;
            } else if (span > 3600) {
                continue;
            }
            layout.wallClock = field;
            return;
        }
    }
}

// A trailer the length does not say: four bytes that stand the same at one
// distance from the end of every frame, or the length said again there.
size_t FindTrailer(const uint8_t* data, const std::vector<size_t>& starts, const std::vector<size_t>& ends,
                   const FrameLayout& layout) {
    size_t trailer = 0;
    for (size_t back = 4; back <= kLongestTrailer; ++back) {
        bool constant = true, echo = true;
        for (size_t i = 0; i < starts.size() && (constant || echo); ++i) {
            if (ends[i] - starts[i] < layout.header + back) return trailer;
            const uint8_t* at = data + ends[i] - back;
            constant = constant && std::memcmp(at, data + ends[0] - back, 4) == 0;
            const uint64_t length = layout.length.Read(data + starts[i]);
            echo = echo && (ReadAt(at, 4, false) == length || ReadAt(at, 4, true) == length ||
                            ReadAt(at, 4, false) == ends[i] - starts[i] || ReadAt(at, 4, true) == ends[i] - starts[i]);
        }
        const bool zeros = ReadAt(data + ends[0] - back, 4, false) == 0;
        if ((constant && !zeros) || echo) trailer = back;
    }
    return trailer;
}

}  // namespace

bool BeginsWithStartCode(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
    return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

bool FrameLayout::FrameAt(const uint8_t* at, size_t& frameSize) const {
    if (hasMagic && std::memcmp(at + magicOffset, magic, 4) != 0) return false;
    const uint64_t value = length.Read(at);
    if (value > kMaxRecorderFrame) return false;
    const int64_t frame = static_cast<int64_t>(value) + lengthAdds;
    if (frame <= static_cast<int64_t>(header + trailer)) return false;
    frameSize = static_cast<size_t>(frame);
    return true;
}

uint64_t FrameLayout::ClockAt90kHz(const uint8_t* header) const {
    const uint64_t ticks = clock.Read(header);
    uint64_t time = ticks;
    if (clockUnit == ClockUnit::Milliseconds) time = ticks * 90;
    if (clockUnit == ClockUnit::Microseconds) time = ticks / 100 * 9 + ticks % 100 * 9 / 100;
    return time & ((1ull << 33) - 1);
}

FrameKind KindOf(const FrameLayout& layout, const uint8_t* frame, size_t frameSize) {
    const size_t payload = frameSize - layout.header - layout.trailer;
    if (layout.kind.present) {
        const uint8_t kind = frame[layout.kind.offset];
        if (kind == layout.videoKind) return BeginsWithStartCode(frame + layout.header, payload) ? FrameKind::Video : FrameKind::Other;
        return kind == layout.soundKind ? FrameKind::Sound : FrameKind::Other;
    }
    return BeginsWithStartCode(frame + layout.header, payload) ? FrameKind::Video : FrameKind::Sound;
}

FrameLayout LearnFrameLayout(const uint8_t* data, size_t size, const UnitTest& isUnit) {
    FrameLayout layout;
    size = std::min(size, kLearnWindow);
    // The anchor: the first picture's payload, at a start code (its zero byte
    // included when it has four) of a unit that begins a picture. A header's
    // own bytes may read 00 00 01 before it (a length of 0x1xx in big-endian
    // order), and units of the same picture follow it: the first few start
    // codes are tried, and the earliest wins a tie.
    std::vector<size_t> anchors;
    const size_t first = FindStartCode(data, 0, size);
    if (first <= 1 && BeginsPicture(data, size, isUnit)) return layout;  // a bare stream from its first byte
    for (size_t code = first; code + 3 < size && anchors.size() < kAnchorsTried;
         code = FindStartCode(data, code + 3, size)) {
        const size_t anchor = code > 0 && data[code - 1] == 0 ? code - 1 : code;
        if (anchor >= 4 && BeginsPicture(data + anchor, size - anchor, isUnit)) anchors.push_back(anchor);
    }

    if (anchors.empty()) return layout;
    // Where the units of the video begin, to weigh a chain by.
    std::vector<size_t> units;
    for (size_t code = FindStartCode(data, 0, size); code + 3 < size; code = FindStartCode(data, code + 3, size))
        if (isUnit(data + code + 3, size - code - 3)) units.push_back(code);

    // Every length field that could stand before the anchor's payload, and
    // every constant it could be off the frame's size by; the chain that
    // lands on the most pictures wins (a chain by chance lands on a few,
    // with long jumps).
    Chain best;
    bool found = false;
    size_t anchor = 0;
    // The search is bounded, whatever the bytes: the window's thread waits for the probe.
    size_t budget = kSearchSteps;
    for (const size_t candidate : anchors) {
        for (const uint8_t width : {uint8_t(4), uint8_t(2), uint8_t(1)}) {
            for (const bool bigEndian : {false, true}) {
                if (width == 1 && bigEndian) continue;
                for (size_t distance = width; distance <= kLongestHeader && distance <= candidate; ++distance) {
                    Chain chain;
                    chain.field = HeaderField{true, 0, width, bigEndian};
                    chain.distance = distance;
                    chain.first = candidate - distance;
                    const uint64_t length = ReadAt(data + chain.first, width, bigEndian);
                    if (length == 0 || length > kMaxRecorderFrame) continue;
                    for (int64_t adds = 0; adds <= kLargestAdds && budget > 0; ++adds) {
                        chain.adds = adds;
                        Follow(data, size, chain, kFewestFrames, isUnit, budget);
                        if (!Counts(chain, size)) continue;
                        Follow(data, size, chain, kMostFramesFollowed, isUnit, budget);
                        // Every picture of the span begins a frame's payload:
                        // a chain that lands on pictures by chance lands on
                        // a few of the many units it passes.
                        const auto from = std::lower_bound(units.begin(), units.end(), chain.first);
                        const auto to = std::lower_bound(units.begin(), units.end(), chain.end);
                        if (chain.pictures * kMostUnitsAPicture < static_cast<size_t>(to - from)) continue;
                        if (chain.frames < kFewestFramesWhole && !chain.endsExactly) continue;
                        // Widths are tried widest first: a narrower field
                        // that reads the same lengths (and goes on by chance
                        // past a broken one) wins only with more pictures.
                        if (chain.pictures > best.pictures) {
                            found = true;
                            best = chain;
                            anchor = candidate;
                        }
                    }
                }
            }
        }
    }
    if (!found) return layout;

    // Where the header begins (the field's offset in it): where a chain
    // from the file's first byte lands on the anchor's frame; else at the
    // farthest four bytes before the field that every picture's header
    // shares (a magic); else at the field.
    FieldsAndSizes fields;
    budget = kSearchSteps;
    Follow(data, size, best, kFramesStudied, isUnit, budget, &fields);
    std::vector<size_t> pictureFields;
    for (const auto& field : fields) {
        const size_t payload = field.first + best.distance;
        const size_t end = std::min(field.first + field.second, size);
        if (BeginsPicture(data + payload, end - payload, isUnit)) pictureFields.push_back(field.first);
    }
    layout.length = best.field;
    layout.lengthAdds = best.adds;
    size_t header = 0;
    budget = kSearchSteps;
    for (size_t h = best.distance; h <= kLongestHeader && h <= anchor && header == 0; ++h) {
        FrameLayout trial = layout;
        trial.header = h;
        trial.length.offset = static_cast<uint8_t>(h - best.distance);
        if (LandsOn(data, size, trial, 0, anchor - h, budget)) header = h;
    }
    if (header == 0) {
        header = best.distance;
        const size_t farthest = std::min(kLongestHeader, best.adds >= static_cast<int64_t>(best.distance)
                                                             ? static_cast<size_t>(best.adds) : kLongestHeader);
        std::vector<size_t> payloads;
        for (const size_t field : pictureFields) payloads.push_back(field + best.distance);
        for (size_t d = farthest; d > best.distance; --d) {
            if (d > anchor) continue;
            std::vector<size_t> at;
            for (const size_t payload : payloads) at.push_back(payload - d);
            if (SameAcross(data, at, 0, 4)) {
                header = d;
                break;
            }
        }
    }
    layout.header = header;
    layout.length.offset = static_cast<uint8_t>(header - best.distance);

    // The frames studied, whole within the bytes (the last may end past them by the field's offset).
    std::vector<size_t> starts, ends;
    for (const auto& field : fields) {
        const size_t start = field.first - layout.length.offset;
        if (start + field.second > size) break;
        starts.push_back(start);
        ends.push_back(start + field.second);
    }
    const int64_t h = static_cast<int64_t>(header);
    if (best.adds >= h) {
        layout.counts = LengthCounts::Payload;
        layout.trailer = static_cast<size_t>(best.adds - h);
    } else if (best.adds > 0) {
        layout.counts = LengthCounts::HeaderAndPayload;
        layout.trailer = static_cast<size_t>(best.adds);
    } else {
        layout.counts = LengthCounts::WholeFrame;
        layout.trailer = FindTrailer(data, starts, ends, layout);
    }

    // The first frame: the earliest from which the chain lands on the anchor
    // (sound may come before the first picture; a file header before all).
    const size_t anchorFrame = anchor - header;
    layout.firstFrame = anchorFrame;
    budget = kSearchSteps;
    for (size_t start = 0; start < anchorFrame && budget > 0; ++start) {
        if (LandsOn(data, size, layout, start, anchorFrame, budget)) {
            layout.firstFrame = start;
            break;
        }
    }

    // The magic: four bytes the same in every header.
    for (size_t offset = 0; offset + 4 <= header; ++offset) {
        if (offset + 4 > layout.length.offset && offset < layout.length.offset + layout.length.width) continue;
        if (SameAcross(data, starts, offset, 4)) {
            layout.hasMagic = true;
            layout.magicOffset = static_cast<uint8_t>(offset);
            std::memcpy(layout.magic, data + starts.front() + offset, 4);
            break;
        }
    }

    // The kind: a byte the same in every picture's header and different in
    // every other frame's; the most common other value is the sound.
    // Pictures are read as the layout reads them, the trailer left out: a
    // picture's payload holds at least a start code, a unit and its bytes.
    // (Periodic bytes, start codes every few bytes, can be chained into
    // frames whose payloads are a few bytes between a header and a trailer.)
    std::vector<size_t> pictureStarts, otherStarts;
    size_t tiny = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t frame = ends[i] - starts[i];
        if (frame <= header + layout.trailer) return FrameLayout();
        const size_t payload = frame - header - layout.trailer;
        const bool picture = BeginsPicture(data + starts[i] + header, payload, isUnit);
        (picture ? pictureStarts : otherStarts).push_back(starts[i]);
        tiny += picture && payload < kSmallestPicture;
    }
    if (pictureStarts.size() < kFewestPictures || tiny * 2 > pictureStarts.size()) return FrameLayout();
    for (size_t offset = 0; offset < header && !otherStarts.empty(); ++offset) {
        if (layout.hasMagic && offset >= layout.magicOffset && offset < layout.magicOffset + 4u) continue;
        const uint8_t video = data[pictureStarts.front() + offset];
        bool separates = true;
        for (const size_t start : pictureStarts) separates = separates && data[start + offset] == video;
        std::map<uint8_t, size_t> others;
        for (const size_t start : otherStarts) {
            separates = separates && data[start + offset] != video;
            ++others[data[start + offset]];
        }
        if (!separates || others.size() > 4) continue;
        layout.kind = HeaderField{true, static_cast<uint8_t>(offset), 1, false};
        layout.videoKind = video;
        layout.soundKind = std::max_element(others.begin(), others.end(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->first;
        break;
    }

    LearnClock(data, pictureStarts, layout);
    LearnWallClock(data, starts, layout);
    layout.found = true;
    return layout;
}

std::string DescribeFrameLayout(const FrameLayout& layout) {
    std::string words = std::to_string(layout.header) + "-byte header";
    if (layout.hasMagic) words += ", magic at " + std::to_string(layout.magicOffset);
    // Without a trailer, a length of the whole frame is one of header and payload.
    const char* counts = layout.counts == LengthCounts::Payload ? "payload"
                         : layout.counts == LengthCounts::HeaderAndPayload || layout.trailer == 0 ? "header and payload"
                                                                                                 : "whole frame";
    const HeaderField& length = layout.length;
    const std::string width = std::to_string(length.width * 8) + "-bit" + (length.width == 1 ? "" : length.bigEndian ? " BE" : " LE");
    words += ", length at " + std::to_string(length.offset) + " (" + width + ", " + counts + ")";
    if (layout.kind.present) words += ", kind at " + std::to_string(layout.kind.offset);
    if (layout.clock.present) {
        const char* unit = layout.clockUnit == ClockUnit::Milliseconds ? "ms"
                           : layout.clockUnit == ClockUnit::Ticks90kHz ? "90 kHz" : "us";
        words += ", time at " + std::to_string(layout.clock.offset) + " (" + unit + ")";
    }
    if (layout.wallClock.present) words += ", date at " + std::to_string(layout.wallClock.offset);
    if (layout.trailer > 0) words += ", " + std::to_string(layout.trailer) + "-byte trailer";
    return words;
}
