// A recorder's own framing as one row of data: every picture, and every
// block of sound, in a frame of its own, with a header that says how long
// the frame is (and often what it holds and when it was taken), sometimes a
// trailer after it. A row says, for each kind of frame, what it carries and
// where its payload begins; for the frame, what its length counts, what
// trails it and what may stand before the first frame and after the last;
// for the time, which fields make a clock and a date; and what the header
// names (the sound's codec, the channel). Known framings are rows of a table
// (KnownFramings.cpp); the learner (FramingLearner.cpp) writes a row for what
// no known row reads; the reader (FramingReader) and the clock (FramingClock)
// follow any row alike. Nothing here reads the codecs inside the payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "transcoda/formats/DeclaredCodec.h"
#include "transcoda/formats/Timestamps.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/StartCodes.h"

// A field of the header: `width` bytes at `offset`, in either byte order.
struct HeaderField {
    bool present = false;
    uint8_t offset = 0;
    uint8_t width = 0;
    bool bigEndian = false;

    uint64_t Read(const uint8_t* header) const {
        const uint8_t* at = header + offset;
        // Lengths are read for every frame of the framing search: the usual widths spelt out.
        if (width == 4) {
            const uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
            return bigEndian ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
        }
        if (width == 2) return bigEndian ? static_cast<uint32_t>(at[0]) << 8 | at[1] : static_cast<uint32_t>(at[1]) << 8 | at[0];
        uint64_t value = 0;
        for (uint8_t i = 0; i < width; ++i) value = value << 8 | at[bigEndian ? i : width - 1 - i];
        return value;
    }
    size_t End() const { return present ? static_cast<size_t>(offset) + width : 0; }
};

constexpr HeaderField Field(uint8_t offset, uint8_t width, bool bigEndian = false) {
    return HeaderField{true, offset, width, bigEndian};
}

// What a kind of frame carries. ByContent: a row without a kind field, whose
// frames are pictures when their payload begins with a start code, else sound.
// Index: a block that ends the frames (a recorder's index at the end of the file).
enum class Carries : uint8_t { ByContent, KeyPicture, Picture, Sound, Data, Index };

// What the length field counts, for the words (a frame's size is the field plus `lengthAdds`).
enum class LengthCounts : uint8_t { Payload, HeaderAndPayload, WholeFrame };

// A value of a header byte and what it stands for (a codec, a sample rate).
struct CodeMeaning {
    uint8_t code;
    DeclaredCodec codec;
    uint32_t rate;  // for rate codes: samples a second
};

// A typed item of a header's extension: `type`, then `size - 1` bytes, some
// of which name the sound's codec and rate, or the picture's size.
enum class ItemNames : uint8_t { Nothing, Sound };
struct ExtensionItem {
    uint8_t type;
    uint8_t size;
    ItemNames names;
    uint8_t codecAt, rateAt;  // within the item, for ItemNames::Sound
};

// One kind of frame.
struct KindRow {
    uint32_t value = 0;        // the kind field's value
    Carries carries = Carries::ByContent;
    uint8_t header = 0;        // bytes before the payload (or before the extension)
    HeaderField length;        // the frame's size is this field times `lengthUnit`, plus `lengthAdds`
    int64_t lengthAdds = 0;
    uint8_t lengthUnit = 1;    // bytes a unit of the length counts (4: 32-bit words)
    HeaderField extension;     // a byte giving the size of an extension after the header
    bool extensionCounted = true;  // the length counts the extension; else it adds to the frame
    HeaderField pad;           // a byte giving the zeros that pad the payload to the length's unit
    uint8_t payloadSkip = 0;   // bytes the payload opens with before its media (a sound block's own header)
    bool timed = true;         // the row's clock fields stand in this kind's header
    bool dated = true;         // and its date
    HeaderField soundCodec;    // a byte that names the sound's codec (CodeMeaning)
    HeaderField soundRate;     // a byte that names its rate
    DeclaredCodec soundIs = DeclaredCodec::Unspecified;  // the sound's codec where the framing has but one
};

// The unit of a running clock; WallClock: the date's seconds and a field of
// the part of a second; Wrapping: a millisecond counter as wide as its
// field, unwrapped against the date.
enum class ClockUnit : uint8_t { None, Milliseconds, Ticks90kHz, Microseconds, WallClock, Wrapping };
// How the date stands: seconds since 1970; a packed word (seconds in bits
// 0-5, minutes 6-11, hours 12-16, day 17-21, month 22-25, year less 2000
// 26-31); six BCD bytes, year less 2000 to second, in that order; or
// milliseconds since 1970.
enum class DateForm : uint8_t { None, UnixSeconds, Packed, Bcd, UnixMilliseconds };
constexpr uint8_t kBcdDateBytes = 6;

// A date field's value as seconds since 1970; 0 for a packed date whose fields are no date.
uint64_t DateSeconds(DateForm form, const HeaderField& field, const uint8_t* header);

// A running clock's ticks as 90 kHz time (33 bits).
inline uint64_t TicksAt90kHz(ClockUnit unit, uint64_t ticks) {
    uint64_t time = ticks;
    constexpr uint64_t kPerMs = kTimestampClock / 1000;
    if (unit == ClockUnit::Milliseconds || unit == ClockUnit::Wrapping) time = ticks * kPerMs;
    if (unit == ClockUnit::Microseconds) time = ticks / 1000 * kPerMs + ticks % 1000 * kPerMs / 1000;
    return time & kTimestampMask;
}

// The time in a header by its clock fields alone (90 kHz, 33 bits; a wrapping
// counter read as it stands): for a row and the learner's draft alike,
// which both name them so.
template <class Fields>
uint64_t ClockFieldsAt90kHz(const Fields& f, const uint8_t* at) {
    uint64_t time = 0;
    if (f.clockUnit == ClockUnit::WallClock) {
        // Seconds and their part: the part is checked to stay below a second
        // when learnt, but a damaged one may not.
        const uint64_t part = f.subSecond.Read(at) % f.subSecondTicks;
        time = DateSeconds(f.dateForm, f.date, at) * kTimestampClock + part * kTimestampClock / f.subSecondTicks;
    } else {
        time = TicksAt90kHz(f.clockUnit, f.clock.Read(at));
    }
    return time & kTimestampMask;
}

// The first place from `at` where a magic of `magicSize` bytes `magicOffset`
// into a header stands whole, or, where none does, the first place whose
// magic would end past the bytes (a magic cut off there may go on in the
// next block). `codes`, where given, lists the bytes' start codes.
size_t NextMagicFrom(const uint8_t* data, size_t size, size_t at, const uint8_t* magic, size_t magicSize, size_t magicOffset,
                     const StartCodeList* codes = nullptr);

constexpr size_t kMostKinds = 8;
constexpr uint32_t kKeyFlagValue = 1u << 16;

struct FramingRow {
    const char* name = "";     // a known framing's name; "" for a learnt row
    bool found = false;
    uint64_t firstFrame = 0;   // where the first frame begins in the file
    size_t header = 0;         // the longest header before a payload, for the reader's look-ahead
    size_t trailer = 0;        // bytes after each payload
    uint8_t trailerMagic[4] = {};  // what the trailer opens with, when it has a magic
    bool trailerHasMagic = false;
    size_t align = 1;          // frames padded with zeros to a multiple of this
    LengthCounts counts = LengthCounts::Payload;

    bool hasMagic = false;     // bytes that stand in every header (a prefix the kinds share)
    uint8_t magicOffset = 0;
    uint8_t magicSize = 0;
    uint8_t magic[4] = {};

    HeaderField kind;          // absent: the one row in `kinds` reads every frame
    // A bit of a flags byte that tells key pictures from others of one kind
    // byte: where present, a kind's value is the kind byte plus kKeyFlagValue
    // when the bit is set.
    HeaderField keyFlag;
    uint8_t keyFlagBit = 0;
    KindRow kinds[kMostKinds];
    size_t kindCount = 0;
    // A learnt row has seen only the kinds of its first few MB: a frame of
    // another kind is read by the first row's layout and carries data.
    bool otherKindsAreData = false;

    ClockUnit clockUnit = ClockUnit::None;
    HeaderField clock;         // a running clock, or the wrapping counter
    DateForm dateForm = DateForm::None;
    HeaderField date;
    bool dateUndecided = false;  // a learnt date that reads as packed as well as seconds since 1970
    HeaderField subSecond;     // with ClockUnit::WallClock: the part of a second
    uint32_t subSecondTicks = 0;  // 1000 (ms) or 1000000 (us)

    HeaderField channel;       // which camera a frame is of
    const ExtensionItem* items = nullptr;  // the extension as typed items, ending at a type 0
    const CodeMeaning* soundCodes = nullptr;  // the codec byte's values, ending at a code of Unspecified
    const CodeMeaning* rateCodes = nullptr;   // the rate byte's values

    // The row of the kind of the frame whose header is at `at` (null: no kind
    // this framing writes, or no magic).
    const KindRow* KindAt(const uint8_t* at) const;
    // The size of the frame whose header is at `at`, and whether its header
    // is one (magic, a kind, a length that leaves room for header and trailer).
    bool FrameAt(const uint8_t* at, size_t& frameSize) const;
    // Where a whole frame's media begins and how long it is; false when its
    // extension leaves no room.
    bool PayloadOf(const uint8_t* frame, size_t frameSize, size_t& offset, size_t& size) const;
    // The bytes a header needs before its kind and length can be read.
    size_t Shortest() const;
    bool Timed() const { return clockUnit != ClockUnit::None; }
    bool Dated() const { return dateForm != DateForm::None; }
    // The date in the header at `at`, as seconds since 1970 (0: none, or a date that is none).
    uint64_t DateAt(const uint8_t* at, const KindRow& row) const { return row.dated ? DateOf(at) : 0; }
    uint64_t DateOf(const uint8_t* at) const { return DateSeconds(dateForm, date, at); }
};

// A frame of the recorder's by what it holds.
enum class FrameKind { Video, Sound, Other };
FrameKind KindOf(const FramingRow& row, const uint8_t* frame, size_t frameSize);
// The same from the kind's row and the payload.
FrameKind CarriedBy(const KindRow& kind, const uint8_t* payload, size_t size);

// The sound a frame's header names (codec and rate), where it names one.
struct NamedSound {
    DeclaredCodec codec = DeclaredCodec::Unspecified;
    uint32_t rate = 0;
};
NamedSound SoundNamedIn(const FramingRow& row, const uint8_t* frame, size_t frameSize);

// Whether the bytes after a start code begin a unit of the recording's
// video (the caller knows the codec; a header's own bytes may read 00 00 01).
using VideoUnitCheck = std::function<bool(const uint8_t* unit, size_t size)>;

// Learns the framing from the first bytes of a recording; `found` is false
// when the bytes are not framed so (FramingLearner.cpp).
FramingRow LearnFramingRow(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit);
// The same for framings whose kinds each lay out a header of their own,
// led by the magic every frame opens with (KindsByMagicLearner.cpp).
FramingRow LearnFramingByMagic(const uint8_t* data, size_t size, const VideoUnitCheck& isUnit);

// The row in words: "16-byte header, magic at 0, length at 8 (32-bit LE,
// payload), time at 12 (ms)"; a known row by its name.
std::string DescribeFramingRow(const FramingRow& row);

// The largest frame a recording may hold: a picture's limit and its framing.
constexpr size_t kMaxRecorderFrame = kLargestPicture;
