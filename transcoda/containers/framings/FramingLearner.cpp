// Learns a recorder's framing from the first bytes of a recording, in the
// order a person reading a hex dump would: find a picture (the anchor), find
// the length field whose chain of frames lands on picture after picture,
// decide where the header begins, what the length counts and what trails
// the payload, then read the header's other fields against the frames the
// chain found (an extension some frames carry, the magic, the kind, the
// clock, the wall clock), and last check the layout over the whole window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "transcoda/containers/framings/FramingDraft.h"
#include "transcoda/formats/Timestamps.h"
#include "transcoda/io/StartCodes.h"

namespace {

constexpr size_t kLearnWindow = 4u << 20;  // the framing shows itself in the first few MB
constexpr size_t kLongestFrameHeader = 64;      // headers seen are 12 to 40 bytes
constexpr size_t kLongestTrailer = 64;
constexpr int64_t kLargestAdds = static_cast<int64_t>(kLongestFrameHeader + kLongestTrailer);
constexpr size_t kFewestFrames = 12;       // chained in a row before a chain is followed further
constexpr size_t kFewestFramesWhole = 64;  // chained in a row for a framing to count, unless the file ends there
constexpr size_t kFewestFramesShortFile = 4;  // a short file that ends where its chain does
constexpr size_t kFewestPictures = 3;
constexpr size_t kFewestLengths = 3;       // distinct lengths: a recording's frames differ in size
constexpr size_t kFramesStudied = 512;     // for the header's other fields
constexpr size_t kMostOthersInARow = 12;   // frames without a picture before a chain is given up
constexpr size_t kAnchorsTried = 3;        // a header's bytes may read as a start code before the payload's
constexpr size_t kMostUnitsAPicture = 16;  // slices, parameter sets, SEI, delimiters
constexpr size_t kMostFramesFollowed = 4096;  // enough to weigh a chain by
constexpr size_t kSmallestPicture = 12;       // a start code, a delimiter or slice header, a few bytes
constexpr size_t kSearchSteps = 500000;       // frames followed in all, at most: the window's thread waits for the probe
// A narrower field that reads the same lengths as a wider one goes on by
// chance past a frame whose wide length is broken: it must land on this
// share more pictures to win.
constexpr size_t kNarrowerMustWinBy = 8;      // an eighth
// Frames padded to a multiple are sought only where the units' places show
// it: this many times as many units a multiple from the anchor as chance puts there.
constexpr double kPaddedUnitsShare = 1.5;
// Cameras interleaved in one file: their pictures of one instant share a time.
constexpr size_t kMostCamerasLearnt = 4;
// Most frames agree: a field read in nine frames of ten is the recorder's.
constexpr size_t kAgreeOutOf = 10, kAgreeAtLeast = 9;
constexpr size_t kMostKindValues = 4;      // key and other pictures, sound, an index
// An extension's size byte: a one-byte size would be any kind byte of 1.
constexpr size_t kSmallestExtension = 2, kLargestExtension = 64;
constexpr double kSlowestRate = 3, kFastestRate = 65;  // pictures a second that cameras record at
constexpr double kUsualRate = 25;                      // the unit nearest to it wins
constexpr double kMostStepsOfAPicture = 1000;          // a clock moves about a step a picture, never this far
constexpr uint64_t kEarliestDate = 946684800ull;       // 2000-01-01
constexpr uint64_t kLatestDate = 4102444800ull;        // 2100-01-01
constexpr size_t kPicturesPerGap = 50;        // a clock may leap forward (a gap) once in this many pictures
constexpr uint64_t kWallClockLeap = 2;        // seconds a wall clock moves from frame to frame at most...
constexpr size_t kWallClockLeapsPer = 100;    // ...but for one frame in this many (the recorder may pause)
constexpr double kWallClockDrift = 2.0;       // seconds the wall clock may differ from the recorder's clock over the frames
constexpr uint64_t kLongestUntimedSpan = 3600;  // without a clock, the frames studied cover less than an hour

uint64_t ReadAt(const uint8_t* at, uint8_t width, bool bigEndian) {
    HeaderField field;
    field.width = width;
    field.bigEndian = bigEndian;
    return field.Read(at);
}

bool Agrees(size_t agreeing, size_t all) { return agreeing * kAgreeOutOf >= all * kAgreeAtLeast; }

// A payload that begins with a start code and a unit of the video.
bool BeginsPicture(const uint8_t* payload, size_t size, const VideoUnitCheck& isUnit) {
    if (!BeginsWithStartCode(payload, size)) return false;
    const size_t code = payload[2] == 1 ? 3 : 4;
    return isUnit(payload + code, size - code);
}

// Where a picture's payload may begin: at a start code (three bytes, or
// four with its zero) of a unit that may open a picture. Made once, so that
// following a chain costs a lookup a frame.
class PictureStarts {
public:
    PictureStarts(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit) : m_at(size, false) {
        for (size_t code = FindStartCode(data, 0, size); code + 3 < size; code = FindStartCode(data, code + 3, size)) {
            if (!isUnit(data + code + 3, size - code - 3)) continue;
            m_units.push_back(code);
            m_at[code] = true;
            if (code > 0 && data[code - 1] == 0) m_at[code - 1] = true;
        }
    }
    // Whether a payload of `size` bytes at `at` begins a picture: its start code and unit header within it.
    bool Begins(size_t at, size_t size) const {
        constexpr size_t kStartCodeAndHeader = 6;  // four bytes of start code, two of a unit header
        return at < m_at.size() && m_at[at] && size >= kStartCodeAndHeader;
    }
    // Whether a picture begins anywhere from `from` to `to`: a frame whose
    // payload begins a little before or after the anchor's (an extension
    // the anchor's kind carries and its kind does not, or the other way).
    bool BeginsWithin(size_t from, size_t to) const {
        const auto unit = std::lower_bound(m_units.begin(), m_units.end(), from);
        return unit != m_units.end() && *unit <= to;
    }
    // The share of the units that stand a multiple of `align` bytes from
    // `from`: about 1 / align by chance; more where frames are padded to
    // it, for every picture's first unit then is.
    double ShareOfResidue(size_t from, size_t align) const {
        const auto first = std::lower_bound(m_units.begin(), m_units.end(), from);
        if (first == m_units.end()) return 0;
        size_t same = 0;
        for (const size_t unit : m_units) same += (unit + align - *first % align) % align == 0;
        return static_cast<double>(same) / static_cast<double>(m_units.size());
    }
    // The units of the video between two places, to weigh a chain by.
    size_t UnitsBetween(size_t from, size_t to) const {
        return static_cast<size_t>(std::lower_bound(m_units.begin(), m_units.end(), to) -
                                   std::lower_bound(m_units.begin(), m_units.end(), from));
    }

private:
    std::vector<bool> m_at;
    std::vector<size_t> m_units;  // where each unit's three-byte start code stands
};

// A chain of frames by one length field: each frame's field (`distance`
// bytes before a picture's payload) gives its size, which lands on the next
// frame's field.
struct Chain {
    HeaderField field;      // offset unused until the header's start is known
    size_t distance = 0;
    int64_t adds = 0;
    size_t align = 1;       // frames padded to a multiple of this
    size_t first = 0;       // the anchor's field
    size_t end = 0;         // where the chain stopped (a field position)
    size_t frames = 0;
    size_t pictures = 0;    // of frames whole within the bytes: what chains are weighed by
    size_t lengths = 0;     // distinct lengths seen, up to kFewestLengths
    bool endsAtTheEnd = false;  // its last frame ends where the bytes do (or a header's length short of it)
};

using FieldsAndSizes = std::vector<std::pair<size_t, size_t>>;

int64_t Padded(int64_t size, size_t align) {
    if (align <= 1) return size;  // most framings pad nothing: no division in the search's inner loops
    const int64_t a = static_cast<int64_t>(align);
    return (size + a - 1) / a * a;
}

// Whether a frame whose chain would go on at `next`, past the bytes, is the
// file's last: positions are fields', and the last frame ends short of
// where its chain would go on by as much as its field stands into its
// header, at most a header's length.
bool EndsAsTheLastFrame(uint64_t next, size_t size, const Chain& chain) {
    return next - size + chain.distance <= kLongestFrameHeader;
}

// Follows the chain from the field at `chain.first`, up to `limit` frames;
// stops early when too many frames in a row hold no picture. The last frame
// of a file ends short of where its chain would go on by as much as its
// field stands into its header, which is not known yet: such a frame ends
// the chain but adds no picture to its weight, so that two chains are
// weighed by the same frames. `frames`, when given, receives where each
// frame's field stands and the frame's size.
void Follow(const uint8_t* data, size_t size, Chain& chain, size_t limit, const PictureStarts& pictures, size_t& budget,
            FieldsAndSizes* frames = nullptr) {
    size_t at = chain.first;
    size_t othersInARow = 0;
    uint64_t seen[kFewestLengths - 1] = {};
    chain.frames = chain.pictures = chain.lengths = 0;
    chain.endsAtTheEnd = false;
    for (;;) {
        const size_t payload = at + chain.distance;
        if (chain.frames == limit || payload > size || budget == 0) break;
        --budget;
        const uint64_t length = chain.field.Read(data + at);
        if (chain.lengths < kFewestLengths && std::find(seen, seen + chain.lengths, length) == seen + chain.lengths) {
            if (chain.lengths < kFewestLengths - 1) seen[chain.lengths] = length;
            ++chain.lengths;
        }
        const int64_t frame = Padded(static_cast<int64_t>(length) + chain.adds, chain.align);
        // A frame of no bytes is none: an index or the zeros after the last frame.
        if (length == 0 || length > kMaxRecorderFrame || frame <= static_cast<int64_t>(chain.distance)) break;
        const size_t next = at + static_cast<size_t>(frame);
        const bool last = next > size && EndsAsTheLastFrame(next, size, chain);
        if (next > size && !last) break;
        const size_t end = std::min(next, size);
        const bool picture = pictures.Begins(payload, end - payload) ||
                             pictures.BeginsWithin(at + chain.field.width, std::min(payload + kLargestExtension, end));
        if (picture) {
            othersInARow = 0;
        } else if (++othersInARow > kMostOthersInARow) {
            break;
        }
        ++chain.frames;
        if (frames != nullptr) frames->push_back({at, static_cast<size_t>(frame)});
        if (last) {
            chain.end = size;
            chain.endsAtTheEnd = true;
            return;
        }
        chain.pictures += picture;
        at = next;
        // No chain of the first frames counts without enough pictures among them.
        if (limit == kFewestFrames && chain.pictures + (limit - chain.frames) < kFewestPictures) break;
    }
    chain.end = at;
    chain.endsAtTheEnd = at == size;
}

// Whether the first frames of a chain (the anchor's field reads `length`)
// have sizes Follow would take: more than the field's distance from the
// payload, ending within the bytes (or a header's length past them), each
// followed by a field that reads a length. Checked before Follow, cheaply:
// most candidates fail here.
bool FirstFramesFit(const uint8_t* data, size_t size, const Chain& chain, uint64_t length, size_t adds) {
    constexpr size_t kFramesChecked = 3;
    size_t at = chain.first;
    for (size_t frames = 0;; ++frames) {
        const uint64_t frame = static_cast<uint64_t>(Padded(static_cast<int64_t>(length + adds), chain.align));
        if (frame <= chain.distance) return false;
        const uint64_t next = at + frame;
        if (next > size) return EndsAsTheLastFrame(next, size, chain) && frames + 1 >= kFewestFramesShortFile;
        if (frames + 1 == kFramesChecked) return true;
        // A frame whose payload lies past the bytes ends a chain too short to count.
        if (next + chain.distance > size) return false;
        at = static_cast<size_t>(next);
        length = chain.field.Read(data + at);
        if (length == 0 || length > kMaxRecorderFrame) return false;
    }
}

bool Counts(const Chain& chain, size_t size) {
    if (chain.pictures < kFewestPictures || chain.lengths < kFewestLengths) return false;
    return chain.frames >= kFewestFrames || (chain.endsAtTheEnd && chain.frames >= kFewestFramesShortFile && size < kLearnWindow);
}

// Whether the chain from a frame at `start` lands exactly on `target`.
bool LandsOn(const uint8_t* data, size_t size, const Draft& layout, size_t start, size_t target, size_t& budget) {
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

// The anchors: the first picture's payload, at a start code (its zero byte
// included when it has four) of a unit that may begin a picture. A header's
// own bytes may read 00 00 01 before it (a length of 0x1xx in big-endian
// order), and units of the same picture follow it: the first few are tried.
std::vector<size_t> FindAnchors(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit) {
    std::vector<size_t> anchors;
    const size_t first = FindStartCode(data, 0, size);
    if (first <= 1 && BeginsPicture(data, size, isUnit)) return anchors;  // a bare stream from its first byte
    for (size_t code = first; code + 3 < size && anchors.size() < kAnchorsTried; code = FindStartCode(data, code + 3, size)) {
        const size_t anchor = code > 0 && data[code - 1] == 0 ? code - 1 : code;
        if (anchor >= 4 && BeginsPicture(data + anchor, size - anchor, isUnit)) anchors.push_back(anchor);
    }
    return anchors;
}

// The length field: every field that could stand before an anchor's
// payload, every constant it could be off the frame's size by; the chain
// that lands on the most pictures wins (a chain by chance lands on a few,
// with long jumps). Widths are tried widest first.
bool FindChain(const uint8_t* data, size_t size, const std::vector<size_t>& anchors, const PictureStarts& pictures,
               size_t align, Chain& best, size_t& anchor) {
    bool found = false;
    size_t budget = kSearchSteps;
    for (const size_t candidate : anchors) {
        // 8-bit lengths are not sought: a frame of at most 255 bytes and a
        // header holds no key picture worth recording, and following them
        // through any bytes costs more than all the wider fields together.
        for (const uint8_t width : {uint8_t(4), uint8_t(2)}) {
            for (const bool bigEndian : {false, true}) {
                for (size_t distance = width; distance <= kLongestFrameHeader && distance <= candidate; ++distance) {
                    Chain chain;
                    chain.field = HeaderField{true, 0, width, bigEndian};
                    chain.distance = distance;
                    chain.align = align;
                    chain.first = candidate - distance;
                    const uint64_t length = ReadAt(data + chain.first, width, bigEndian);
                    // The anchor's frame must end within the bytes whatever the constant.
                    if (length == 0 || length > kMaxRecorderFrame || chain.first + length > size) continue;
                    for (int64_t adds = 0; adds <= kLargestAdds && budget > 0; ++adds) {
                        // The first two frames as Follow would take them,
                        // checked here first: most adds fail at once.
                        if (!FirstFramesFit(data, size, chain, length, static_cast<size_t>(adds))) continue;
                        chain.adds = adds;
                        Follow(data, size, chain, kFewestFrames, pictures, budget);
                        if (!Counts(chain, size)) continue;
                        Follow(data, size, chain, kMostFramesFollowed, pictures, budget);
                        // Every picture of the span begins a frame's payload:
                        // a chain that lands on pictures by chance lands on
                        // a few of the many units it passes.
                        if (chain.pictures * kMostUnitsAPicture < pictures.UnitsBetween(chain.first, chain.end)) continue;
                        if (chain.frames < kFewestFramesWhole && !chain.endsAtTheEnd) continue;
                        const size_t needed = width < best.field.width ? best.pictures + best.pictures / kNarrowerMustWinBy
                                                                       : best.pictures;
                        if (found && chain.pictures <= needed) continue;
                        found = true;
                        best = chain;
                        anchor = candidate;
                        // A chain of many frames, or of every frame to the
                        // end, is the framing: another field reads the same
                        // lengths at best (and the widest is tried first), a
                        // later anchor is a unit of the same picture.
                        if (chain.frames >= kFewestFramesWhole || chain.endsAtTheEnd) return true;
                    }
                }
            }
        }
    }
    return found;
}

// Bytes before each frame's length field that say the previous frame's
// length or size again: a trailer's, never the header's. Returns how far
// before the field the nearest such byte stands (0: none within `reach`).
size_t NearestEcho(const uint8_t* data, const FieldsAndSizes& fields, const Chain& chain, size_t reach) {
    if (fields.size() < 2) return 0;
    std::vector<uint64_t> lengths;
    for (const auto& field : fields) lengths.push_back(chain.field.Read(data + field.first));
    size_t nearest = 0;
    for (const uint8_t width : {uint8_t(4), uint8_t(2)}) {
        for (const bool bigEndian : {false, true}) {
            // The echo's first byte stands `back` bytes before the field.
            for (size_t back = width; back <= reach; ++back) {
                size_t agreeing = 0, all = 0;
                for (size_t i = 1; i < fields.size(); ++i) {
                    const size_t field = fields[i].first;
                    if (field - fields[i - 1].first < back + chain.distance) break;
                    const uint64_t value = ReadAt(data + field - back, width, bigEndian);
                    ++all;
                    agreeing += value != 0 && (value == lengths[i - 1] || value == fields[i - 1].second);
                }
                if (all >= kFewestPictures && Agrees(agreeing, all)) {
                    // Its last byte is the one nearest the field.
                    const size_t nearestByte = back - width + 1;
                    if (nearest == 0 || nearestByte < nearest) nearest = nearestByte;
                }
            }
        }
    }
    return nearest;
}

// Whether the `width` bytes before each of `starts` take values as a
// checksum's do: every byte of them varies from frame to frame (a counter
// or a time keeps its high byte, a kind its few values).
bool LooksLikeAChecksum(const uint8_t* data, const std::vector<size_t>& starts, size_t width) {
    constexpr size_t kFewestValues = 16;
    if (starts.size() < 2 * kFewestValues) return false;
    for (size_t byte = 1; byte <= width; ++byte) {
        std::bitset<256> values;
        for (const size_t start : starts) values.set(data[start - byte]);
        if (values.count() < kFewestValues) return false;
    }
    return true;
}

// Where the header begins (the field's offset in it), as the size of the
// header before a picture's payload:
// - where a chain from the file's first byte lands on the anchor's frame
//   (a file that begins with a frame says it outright);
// - else, when the length counts the payload, the bytes between one
//   payload and the next are header and trailer: the header holds every one
//   of them back to the previous frame's length said again (a trailer holds
//   constants or the length again; a kind or a time that changes with the
//   frame is the frame's own);
//   (but a magic that follows bytes as varied as a checksum's begins it);
// - else at the farthest bytes before the field that every picture's header
//   shares (a magic), within the trailer's echo of the previous length;
// - else at the field.
size_t FindHeaderStart(const uint8_t* data, size_t size, const Chain& best, size_t anchor, const FieldsAndSizes& fields,
                       const std::vector<size_t>& pictureFields) {
    Draft trial;
    trial.length = best.field;
    trial.lengthAdds = best.adds;
    trial.align = best.align;
    size_t budget = kSearchSteps;
    // A length that counts the payload adds the header and the trailer: the header is no longer.
    const size_t longestLanding = best.adds >= static_cast<int64_t>(best.distance) ? static_cast<size_t>(best.adds) : kLongestFrameHeader;
    for (size_t h = best.distance; h <= longestLanding && h <= anchor; ++h) {
        trial.header = h;
        trial.length.offset = static_cast<uint8_t>(h - best.distance);
        if (!LandsOn(data, size, trial, 0, anchor - h, budget)) continue;
        // A file header may land there by chance: where the pictures'
        // headers open with a magic, the first byte's must too.
        std::vector<size_t> at;
        for (const size_t field : pictureFields) at.push_back(field + best.distance - h);
        if (SameAcross(data, at, 0, 2) && std::memcmp(data, data + at.front(), 2) != 0) continue;
        return h;
    }
    const size_t echo = NearestEcho(data, fields, best, kLongestFrameHeader - best.distance);
    size_t longest = echo > 0 ? best.distance + echo - 1 : kLongestFrameHeader;
    longest = std::min(longest, anchor);
    if (best.adds >= static_cast<int64_t>(best.distance)) {
        // A magic after a checksum: the checksum is the previous frame's trailer.
        const size_t farthest = std::min(longest, static_cast<size_t>(best.adds));
        for (size_t d = farthest; d >= best.distance + 2; --d) {
            std::vector<size_t> at;
            for (const size_t field : pictureFields) at.push_back(field + best.distance - d);
            if (!SameAcross(data, at, 0, 2)) continue;
            return d + 4 <= farthest && LooksLikeAChecksum(data, at, 4) ? d : farthest;
        }
        return farthest;
    }
    for (size_t d = longest; d > best.distance; --d) {
        std::vector<size_t> at;
        for (const size_t field : pictureFields) at.push_back(field + best.distance - d);
        if (SameAcross(data, at, 0, 4)) return d;
    }
    return best.distance;
}

// The record of the frames studied, shared by the steps after the chain.
struct Study {
    const uint8_t* data = nullptr;
    std::vector<size_t> starts, ends;  // frames whole within the bytes
    std::vector<size_t> pictures, others;  // starts of the frames whose payload begins a picture, and of the rest
    const VideoUnitCheck* isUnit = nullptr;
};

// What the length counts, and the trailer.
// A trailer the length does not say: four bytes that stand the same at one
// distance from the end of every frame, or the length said again there.
size_t FindTrailer(const Study& study, const Draft& layout) {
    const uint8_t* data = study.data;
    size_t trailer = 0;
    for (size_t back = 4; back <= kLongestTrailer; ++back) {
        bool constant = true, echo = true;
        for (size_t i = 0; i < study.starts.size() && (constant || echo); ++i) {
            const size_t start = study.starts[i], end = study.ends[i];
            if (end - start < layout.header + back) return trailer;
            const uint8_t* at = data + end - back;
            constant = constant && std::memcmp(at, data + study.ends[0] - back, 4) == 0;
            const uint64_t length = layout.length.Read(data + start);
            echo = echo && (ReadAt(at, 4, false) == length || ReadAt(at, 4, true) == length ||
                            ReadAt(at, 4, false) == end - start || ReadAt(at, 4, true) == end - start);
        }
        const bool zeros = ReadAt(data + study.ends[0] - back, 4, false) == 0;
        if ((constant && !zeros) || echo) trailer = back;
    }
    return trailer;
}

void LearnLengthMeaning(const Study& study, const Chain& best, Draft& layout) {
    const int64_t h = static_cast<int64_t>(layout.header);
    if (best.adds >= h) {
        layout.counts = LengthCounts::Payload;
        layout.trailer = static_cast<size_t>(best.adds - h);
    } else if (best.adds > 0) {
        layout.counts = LengthCounts::HeaderAndPayload;
        layout.trailer = static_cast<size_t>(best.adds);
    } else {
        layout.counts = LengthCounts::WholeFrame;
        layout.trailer = FindTrailer(study, layout);
    }
}

bool Overlaps(const HeaderField& field, size_t offset, size_t width) {
    return field.present && field.offset < offset + width && offset < static_cast<size_t>(field.offset) + field.width;
}

// Whether `width` bytes at `offset` overlap a field the steps before have
// learnt: each later field is sought among the header's other bytes.
bool Taken(const Draft& layout, size_t offset, size_t width) {
    const bool magic = layout.hasMagic && layout.magicOffset < offset + width && offset < layout.magicOffset + layout.magicSize;
    return magic || Overlaps(layout.length, offset, width) || Overlaps(layout.extension, offset, width) ||
           Overlaps(layout.kind, offset, width) || Overlaps(layout.clock, offset, width) || Overlaps(layout.date, offset, width);
}

// Whether the frame at `start` begins a picture where the payload is read
// `skip` bytes past the header.
bool PictureAfter(const Study& study, const Draft& layout, size_t start, size_t skip) {
    size_t offset = 0, size = 0;
    if (!layout.PayloadOf(study.data + start, offset, size) || size < skip) return false;
    return BeginsPicture(study.data + start + offset + skip, size - skip, *study.isUnit);
}

// Sorts the frames studied into pictures and the rest, as the layout reads them.
void SortFrames(Study& study, const Draft& layout) {
    std::vector<size_t> all = study.pictures;
    all.insert(all.end(), study.others.begin(), study.others.end());
    std::sort(all.begin(), all.end());
    study.pictures.clear();
    study.others.clear();
    for (const size_t start : all) (PictureAfter(study, layout, start, 0) ? study.pictures : study.others).push_back(start);
}

// An extension some frames carry after the header (a picture's width,
// height and rate; often only key pictures'), announced by a byte of the
// header that reads its size, zero in frames without one. The header found
// so far ends at the anchor's payload, the anchor's extension included. A
// byte is the size when every frame studied reads zero or a size there and
// reading it finds at least the pictures found so far, and more: pictures
// where a header without it found none, a picture's first bytes that the
// header without it swallowed (a frame without the extension whose payload
// begins a picture a unit later too), or the extension on the pictures and
// only on them.
void LearnExtension(Study& study, Draft& layout) {
    const uint8_t* data = study.data;
    const size_t lengthEnd = layout.length.offset + layout.length.width;
    const auto sized = [](uint8_t size) { return size == 0 || (size >= kSmallestExtension && size <= kLargestExtension); };
    size_t bestPictures = 0;
    Draft best;
    bool found = false;
    for (size_t offset = 0; offset < layout.header; ++offset) {
        if (Taken(layout, offset, 1)) continue;
        const uint8_t anchorSize = data[study.pictures.front() + offset];
        if (!sized(anchorSize) || anchorSize > layout.header) continue;
        bool fits = true, swallowed = false, othersCarry = false;
        for (const size_t start : study.pictures) {
            fits = fits && sized(data[start + offset]);
            swallowed = swallowed || data[start + offset] != anchorSize;
        }
        for (const size_t start : study.others) {
            fits = fits && sized(data[start + offset]);
            othersCarry = othersCarry || data[start + offset] != 0;
        }
        if (!fits) continue;
        Draft trial = layout;
        trial.header = layout.header - anchorSize;
        if (offset >= trial.header || lengthEnd > trial.header) continue;
        trial.extension = HeaderField{true, static_cast<uint8_t>(offset), 1, false};
        size_t pictures = 0, gain = 0;
        for (const size_t start : study.pictures) pictures += PictureAfter(study, trial, start, 0);
        if (pictures < study.pictures.size()) continue;
        for (const size_t start : study.others) gain += PictureAfter(study, trial, start, 0);
        const bool onlyPicturesCarry = anchorSize > 0 && !othersCarry;
        if (!(gain > 0 || swallowed || onlyPicturesCarry) || (found && pictures + gain <= bestPictures)) continue;
        found = true;
        bestPictures = pictures + gain;
        best = trial;
    }
    if (!found) return;
    layout = best;
    SortFrames(study, layout);
}

// The first frame: the earliest from which the chain lands on the anchor's
// frame (sound may come before the first picture; a file header before all).
void LearnFirstFrame(const uint8_t* data, size_t size, size_t anchorFrame, Draft& layout) {
    layout.firstFrame = anchorFrame;
    size_t budget = kSearchSteps;
    for (size_t start = 0; start < anchorFrame && budget > 0; ++start) {
        if (LandsOn(data, size, layout, start, anchorFrame, budget)) {
            layout.firstFrame = start;
            return;
        }
    }
}

// The magic: four bytes (or two, both not zero) the same in every header,
// the earliest (a header opens with its magic; a field that stays put over
// the frames studied, a date's seconds say, may stand later).
bool MagicAt(const Study& study, Draft& layout, size_t offset, bool zeroFirst) {
    const uint8_t* first = study.data + study.starts.front() + offset;
    if (!zeroFirst && first[0] == 0) return false;
    for (const size_t width : {size_t(4), size_t(2)}) {
        if (offset + width > layout.header || Taken(layout, offset, width)) continue;
        if (width == 2 && (first[0] == 0 || first[1] == 0)) continue;
        if (!SameAcross(study.data, study.starts, offset, width)) continue;
        layout.hasMagic = true;
        layout.magicOffset = static_cast<uint8_t>(offset);
        layout.magicSize = static_cast<uint8_t>(width);
        std::memcpy(layout.magic, first, width);
        return true;
    }
    return false;
}

// Zeros before a magic are padding, not its first byte: a magic that opens
// with a byte not zero is sought first.
void LearnMagic(const Study& study, Draft& layout) {
    for (const bool zeroFirst : {false, true})
        for (size_t offset = 0; offset < layout.header; ++offset)
            if (MagicAt(study, layout, offset, zeroFirst)) return;
}

// A kind whose frames all begin a picture a few bytes past the shared
// header (a header of their own size, with no byte that says so): how many
// bytes, or 0.
size_t OwnHeaderOf(const Study& study, const Draft& layout, const std::vector<size_t>& frames) {
    for (size_t skip = 1; skip <= kLargestExtension; ++skip) {
        bool all = true;
        for (size_t i = 0; i < frames.size() && all; ++i) all = PictureAfter(study, layout, frames[i], skip);
        if (all) return skip;
    }
    return 0;
}

// The kind: a byte whose values in pictures' headers (one, or a few: key
// and other pictures) it never takes in other frames. A value of the other
// frames whose payloads all begin a picture further on is a kind of picture
// with a header of its own; of the rest, the most common value is the
// sound, any other a kind that carries data.
void LearnKind(Study& study, Draft& layout) {
    const uint8_t* data = study.data;
    // The byte that separates with the fewest values for pictures (a clock's
    // low byte may separate them too, with several), the earliest on a tie.
    size_t bestOffset = 0, fewest = kMostKindValues + 1;
    for (size_t offset = 0; offset < layout.header && !study.others.empty(); ++offset) {
        if (Taken(layout, offset, 1)) continue;
        std::bitset<256> video, other;
        for (const size_t start : study.pictures) video.set(data[start + offset]);
        for (const size_t start : study.others) other.set(data[start + offset]);
        if (video.count() > kMostKindValues || other.count() > kMostKindValues || (video & other).any()) continue;
        if (video.count() < fewest) {
            fewest = video.count();
            bestOffset = offset;
        }
    }
    if (fewest > kMostKindValues) return;
    layout.kind = HeaderField{true, static_cast<uint8_t>(bestOffset), 1, false};
    std::map<uint8_t, std::vector<size_t>> others;
    for (const size_t start : study.pictures) layout.videoKinds.set(data[start + bestOffset]);
    for (const size_t start : study.others) others[data[start + bestOffset]].push_back(start);
    size_t most = 0;
    for (const auto& other : others) {
        const size_t own = other.second.size() >= 2 ? OwnHeaderOf(study, layout, other.second) : 0;
        if (own > 0) {
            layout.videoKinds.set(other.first);
            layout.ownHeaders[other.first] = layout.header + own;
            continue;
        }
        if (other.second.size() > most) {
            most = other.second.size();
            layout.soundKind = other.first;
            layout.hasSoundKind = true;
        }
    }
}

// Whether a field's steps from picture to picture make a clock: it moves
// forward (nine steps in ten), its lowest byte moves with nearly every
// picture (a counter in a field's high bytes leaves it be), and no step is
// far beyond the usual one (a field whose high half is another field jumps)
// but for a rare leap forward: a gap the recorder left.
// Returns the median step, or 0.
double ClockStep(const std::vector<int64_t>& steps) {
    if (steps.empty()) return 0;
    size_t forward = 0;
    for (const int64_t step : steps) forward += step > 0;
    if (!Agrees(forward, steps.size())) return 0;
    std::vector<int64_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double step = static_cast<double>(sorted[sorted.size() / 2]);
    if (step <= 0) return 0;
    // A gap the recorder left is a rare step forward.
    size_t leaps = 0;
    for (const int64_t each : steps) {
        if (std::fabs(static_cast<double>(each)) <= kMostStepsOfAPicture * step) continue;
        if (each < 0 || ++leaps * kPicturesPerGap > steps.size()) return 0;
    }
    return step;
}

// How far a rate lies from the usual one, or a negative number for a rate no camera records at.
double RateDistance(double ticksASecond, double step) {
    const double rate = ticksASecond / step;
    if (rate < kSlowestRate || rate > kFastestRate) return -1;
    return std::fabs(std::log(rate / kUsualRate));
}

// Whether the frames that begin a picture hold one unit each (a recorder
// that frames a picture's parameter sets and slices apart): most such
// payloads hold no second start code.
bool UnitsFramedApart(const Study& study, const Draft& layout) {
    size_t single = 0;
    for (const size_t start : study.pictures) {
        size_t offset = 0, size = 0;
        if (!layout.PayloadOf(study.data + start, offset, size) || size < 4) continue;
        const uint8_t* payload = study.data + start + offset;
        single += FindStartCode(payload, 3, size) >= size;
    }
    return Agrees(single, study.pictures.size());
}

// The recorder's clock: a field that grows from picture to picture by a
// step that makes a frame rate in one of the units recorders use; the unit
// nearest to the usual rate wins.
void LearnClock(const Study& study, Draft& layout) {
    const std::vector<size_t>& pictures = study.pictures;
    if (pictures.size() < 4) return;
    // Where each unit of a picture is a frame of its own, the units of one
    // picture share its time: the steps between pictures are the clock's.
    const bool unitsFramedApart = UnitsFramedApart(study, layout);
    double bestDistance = 1e9;
    for (const uint8_t width : {uint8_t(8), uint8_t(4)}) {
        for (size_t offset = 0; offset + width <= layout.header; ++offset) {
            if (Overlaps(layout.length, offset, width)) continue;
            for (const bool bigEndian : {false, true}) {
                HeaderField field{true, static_cast<uint8_t>(offset), width, bigEndian};
                std::vector<int64_t> steps;
                size_t lowMoves = 0;
                const size_t lowest = offset + (bigEndian ? width - 1 : 0);
                for (size_t i = 1; i < pictures.size(); ++i) {
                    const int64_t step = static_cast<int64_t>(field.Read(study.data + pictures[i]) - field.Read(study.data + pictures[i - 1]));
                    if (step == 0 && unitsFramedApart) continue;
                    steps.push_back(step);
                    lowMoves += study.data[pictures[i] + lowest] != study.data[pictures[i - 1] + lowest];
                }
                if (lowMoves * 2 < steps.size()) continue;
                const double step = ClockStep(steps);
                if (step == 0) continue;
                const struct { ClockUnit unit; double ticks; } units[] = {
                    {ClockUnit::Milliseconds, 1e3}, {ClockUnit::Ticks90kHz, 9e4}, {ClockUnit::Microseconds, 1e6}};
                for (const auto& unit : units) {
                    const double distance = RateDistance(unit.ticks, step);
                    // 64-bit fields are tried first: a 32-bit clock read with
                    // a constant high half gives the same times.
                    if (distance >= 0 && distance < bestDistance - 1e-9) {
                        bestDistance = distance;
                        layout.clock = field;
                        layout.clockUnit = unit.unit;
                    }
                }
            }
        }
        if (layout.clock.present) return;
    }
}

// How a field reads as a date over the frames studied: whether it fits
// (within 2000-2100, never stepping back, moving with the clock) and how
// often it leaps (more than kWallClockLeap seconds from frame to frame).
struct DateReading {
    bool fits = false;
    size_t leaps = 0;
};
DateReading ReadAsDate(const Study& study, const Draft& layout, const HeaderField& field, DateForm form) {
    DateReading reading;
    const std::vector<size_t>& starts = study.starts;
    uint64_t previous = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t seconds = DateSeconds(form, field, study.data + starts[i]);
        if (seconds < kEarliestDate || seconds >= kLatestDate || seconds < previous) return reading;
        reading.leaps += i > 0 && seconds - previous > kWallClockLeap;
        previous = seconds;
    }
    // A field that runs into a counter or the seconds' own low byte moves by hundreds.
    if (reading.leaps * kWallClockLeapsPer > starts.size()) return reading;
    const uint64_t span = DateSeconds(form, field, study.data + starts.back()) - DateSeconds(form, field, study.data + starts.front());
    if (layout.clock.present) {
        const double clockSpan = static_cast<double>(TimestampDelta(layout.ClockAt90kHz(study.data + starts.back()),
                                                                    layout.ClockAt90kHz(study.data + starts.front()))) / 9e4;
        if (std::fabs(static_cast<double>(span) - clockSpan) > kWallClockDrift) return reading;
    } else if (span > kLongestUntimedSpan) {
        return reading;
    }
    reading.fits = true;
    return reading;
}

// The date: seconds since 1970, or a packed date (seconds, minutes, hours,
// day, month and year in bit-fields), that never steps back, moves little
// from frame to frame, and moves by about as much as the clock over the
// frames studied. Within a minute both readings of many a field fit: the
// packed one wins only where it steps more evenly (a packed date read as
// seconds since 1970 leaps by 5 as its minute turns); else the row says the
// date is undecided, and the probe's words give both.
void LearnWallClock(const Study& study, Draft& layout) {
    if (study.starts.size() < 4) return;
    for (size_t offset = 0; offset + 4 <= layout.header; ++offset) {
        if (Taken(layout, offset, 4)) continue;
        for (const bool bigEndian : {false, true}) {
            const HeaderField field{true, static_cast<uint8_t>(offset), 4, bigEndian};
            const DateReading unix = ReadAsDate(study, layout, field, DateForm::UnixSeconds);
            const DateReading packed = ReadAsDate(study, layout, field, DateForm::Packed);
            if (!unix.fits && !packed.fits) continue;
            layout.date = field;
            layout.dateForm = packed.fits && (!unix.fits || packed.leaps < unix.leaps) ? DateForm::Packed : DateForm::UnixSeconds;
            layout.dateUndecided = packed.fits && unix.fits && packed.leaps == unix.leaps;
            return;
        }
    }
}

// Without a running clock, the wall clock's seconds and a field of the
// milliseconds (or microseconds) within them are a clock: the field stays
// below a second, and together they run with the pictures at a camera's rate.
void LearnSubSecond(const Study& study, Draft& layout) {
    if (layout.clock.present || !layout.date.present || study.pictures.size() < 4) return;
    const std::vector<size_t>& pictures = study.pictures;
    for (const uint32_t ticks : {1000u, 1000000u}) {
        const uint8_t width = ticks == 1000 ? 2 : 4;
        for (size_t offset = 0; offset + width <= layout.header; ++offset) {
            if (Taken(layout, offset, width)) continue;
            for (const bool bigEndian : {false, true}) {
                const HeaderField field{true, static_cast<uint8_t>(offset), width, bigEndian};
                bool below = true;
                std::vector<int64_t> steps;
                uint64_t previous = 0;
                for (size_t i = 0; i < pictures.size() && below; ++i) {
                    const uint64_t part = field.Read(study.data + pictures[i]);
                    below = part < ticks;
                    const uint64_t time = layout.DateAt(study.data + pictures[i]) * ticks + part;
                    if (i > 0) steps.push_back(static_cast<int64_t>(time - previous));
                    previous = time;
                }
                if (!below) continue;
                const double step = ClockStep(steps);
                if (step == 0 || RateDistance(ticks, step) < 0) continue;
                layout.subSecond = field;
                layout.subSecondTicks = ticks;
                layout.clockUnit = ClockUnit::WallClock;
                return;
            }
        }
    }
}

// Without a running clock, a 16-bit counter of milliseconds that wraps
// (every 65.5 s): its steps from picture to picture, modulo its width, make
// a camera's rate, and where the header holds a date, they add up to about
// as much as the date moves over the frames studied.
void LearnWrappingCounter(const Study& study, Draft& layout) {
    if (layout.clockUnit != ClockUnit::None || study.pictures.size() < 4) return;
    const std::vector<size_t>& pictures = study.pictures;
    for (size_t offset = 0; offset + 2 <= layout.header; ++offset) {
        if (Taken(layout, offset, 2)) continue;
        for (const bool bigEndian : {false, true}) {
            const HeaderField field{true, static_cast<uint8_t>(offset), 2, bigEndian};
            std::vector<int64_t> steps;
            size_t lowMoves = 0;
            int64_t total = 0;
            const size_t lowest = offset + (bigEndian ? 1 : 0);
            for (size_t i = 1; i < pictures.size(); ++i) {
                int64_t step = static_cast<int64_t>((field.Read(study.data + pictures[i]) - field.Read(study.data + pictures[i - 1])) & 0xFFFF);
                if (step >= 0x8000) step -= 0x10000;
                total += step;
                if (step == 0) continue;  // another camera's picture of the same instant
                steps.push_back(step);
                lowMoves += study.data[pictures[i] + lowest] != study.data[pictures[i - 1] + lowest];
            }
            if (lowMoves * 2 < steps.size() || steps.size() * kMostCamerasLearnt < pictures.size()) continue;
            const double step = ClockStep(steps);
            if (step == 0 || RateDistance(1e3, step) < 0) continue;
            if (layout.date.present) {
                const double dated = static_cast<double>(layout.DateAt(study.data + pictures.back())) -
                                     static_cast<double>(layout.DateAt(study.data + pictures.front()));
                if (std::fabs(dated - static_cast<double>(total) / 1e3) > kWallClockDrift) continue;
            }
            layout.clock = field;
            layout.clockUnit = ClockUnit::Wrapping;
            return;
        }
    }
}

// A few bytes every block of sound opens with before its samples (a block
// header of the recorder's: the same four bytes in every one, where the
// samples after them differ), unless they are a coded frame's own sync
// (0xFFF of ADTS and MPEG audio, 0x0B77 of AC-3).
void LearnSoundSkip(const Study& study, Draft& layout) {
    constexpr size_t kBlockHeader = 4;
    if (!layout.hasSoundKind) return;
    std::vector<const uint8_t*> blocks;
    for (const size_t start : study.others) {
        size_t offset = 0, size = 0;
        if (study.data[start + layout.kind.offset] != layout.soundKind) continue;
        if (!layout.PayloadOf(study.data + start, offset, size) || size < 2 * kBlockHeader) return;
        blocks.push_back(study.data + start + offset);
    }
    if (blocks.size() < kFewestPictures) return;
    const uint8_t* first = blocks.front();
    if ((first[0] == 0xFF && (first[1] & 0xE0) == 0xE0) || (first[0] == 0x0B && first[1] == 0x77)) return;
    // The same four bytes in every block, and samples after them that are
    // not (a silent stretch repeats its samples from the first byte on).
    bool samplesVary = false;
    for (const uint8_t* block : blocks) {
        if (std::memcmp(block, first, kBlockHeader) != 0) return;
        samplesVary = samplesVary || std::memcmp(block + kBlockHeader, first + kBlockHeader, kBlockHeader) != 0;
    }
    if (samplesVary) layout.soundSkip = kBlockHeader;
}

// The layout checked over the whole window: from the first frame, frames
// follow one another to where the chain ended. A magic read in the frames
// studied that fails further on is no magic.
bool FollowsTheChain(const uint8_t* data, size_t size, const Draft& layout, size_t chainEnd) {
    size_t at = static_cast<size_t>(layout.firstFrame);
    for (size_t budget = kSearchSteps; at < chainEnd && budget > 0; --budget) {
        size_t frame = 0;
        if (at + layout.header > size || !layout.FrameAt(data + at, frame)) return false;
        size_t offset = 0, payload = 0;
        if (at + frame <= size && !layout.PayloadOf(data + at, offset, payload)) return false;
        at += frame;
    }
    return at >= chainEnd;
}

}  // namespace

FramingRow LearnFramingRow(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit) {
    Draft layout;
    size = std::min(size, kLearnWindow);
    const std::vector<size_t> anchors = FindAnchors(data, size, isUnit);
    if (anchors.empty()) return FramingRow();
    const PictureStarts pictures(data, size, isUnit);
    Chain best;
    size_t anchor = 0;
    // Frames padded to a multiple of a few bytes are sought only where no chain without padding is.
    bool chained = FindChain(data, size, anchors, pictures, 1, best, anchor);
    for (const size_t align : {size_t(2), size_t(4), size_t(8), size_t(16)}) {
        if (chained) break;
        if (pictures.ShareOfResidue(anchors.front(), align) * static_cast<double>(align) < kPaddedUnitsShare) continue;
        chained = FindChain(data, size, anchors, pictures, align, best, anchor);
    }
    if (!chained) return FramingRow();
    const size_t chainEnd = std::min(best.end, size);

    // The frames the chain found, and the pictures among them.
    FieldsAndSizes fields;
    size_t budget = kSearchSteps;
    Follow(data, size, best, kFramesStudied, pictures, budget, &fields);
    std::vector<size_t> pictureFields;
    for (const auto& field : fields) {
        const size_t payload = field.first + best.distance;
        const size_t end = std::min(field.first + field.second, size);
        if (payload <= end && BeginsPicture(data + payload, end - payload, isUnit)) pictureFields.push_back(field.first);
    }

    layout.length = best.field;
    layout.lengthAdds = best.adds;
    layout.align = best.align;
    layout.header = FindHeaderStart(data, size, best, anchor, fields, pictureFields);
    layout.length.offset = static_cast<uint8_t>(layout.header - best.distance);
    const size_t anchorFrame = anchor - layout.header;

    // The frames studied, whole within the bytes (the last may end exactly where they do).
    Study study;
    study.data = data;
    study.isUnit = &isUnit;
    for (const auto& field : fields) {
        if (field.first < layout.length.offset) continue;
        const size_t start = field.first - layout.length.offset;
        if (start + field.second > size) break;
        study.starts.push_back(start);
        study.ends.push_back(start + field.second);
    }
    if (study.starts.empty()) return FramingRow();
    LearnLengthMeaning(study, best, layout);

    // Pictures are read as the layout reads them, the trailer left out: a
    // picture's payload holds at least a start code, a unit and its bytes.
    // (Periodic bytes, start codes every few bytes, can be chained into
    // frames whose payloads are a few bytes between a header and a trailer.)
    size_t tiny = 0;
    for (size_t i = 0; i < study.starts.size(); ++i) {
        size_t offset = 0, payload = 0;
        if (!layout.PayloadOf(data + study.starts[i], offset, payload) || payload == 0) return FramingRow();
        const bool picture = BeginsPicture(data + study.starts[i] + offset, payload, isUnit);
        (picture ? study.pictures : study.others).push_back(study.starts[i]);
        tiny += picture && payload < kSmallestPicture;
    }
    if (study.pictures.size() < kFewestPictures || tiny * 2 > study.pictures.size()) return FramingRow();

    LearnExtension(study, layout);
    LearnFirstFrame(data, size, anchorFrame, layout);
    LearnMagic(study, layout);
    LearnKind(study, layout);
    LearnClock(study, layout);
    LearnWallClock(study, layout);
    if (layout.clock.present && !layout.date.present) {
        // A date that fits but for the clock says the clock was none (a
        // frame counter beside a camera's number reads as one).
        Draft untimed = layout;
        untimed.clock = HeaderField();
        untimed.clockUnit = ClockUnit::None;
        LearnWallClock(study, untimed);
        if (untimed.date.present) layout = untimed;
    }
    LearnSubSecond(study, layout);
    LearnWrappingCounter(study, layout);
    LearnSoundSkip(study, layout);

    // The chain's end is a field's position (or the end of the bytes).
    const size_t lastFrame = chainEnd == size || chainEnd < layout.length.offset ? chainEnd : chainEnd - layout.length.offset;
    if (!FollowsTheChain(data, size, layout, lastFrame)) {
        layout.hasMagic = false;
        if (!FollowsTheChain(data, size, layout, lastFrame)) return FramingRow();
    }
    return RowFrom(layout);
}
