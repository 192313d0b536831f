/*
 * Turns a row's data into readings of a single frame: which kind it is, how long, where its media
 * lies, when it was taken and what sound it names. KindAt comes first everywhere, since the kind's
 * row says where the length and the extension stand; UnpaddedSize then gives the size that both
 * FrameAt and PayloadOf build on. Headers come as bare pointers, so the caller must hold the bytes
 * of the fields the row places there. DateSeconds and NextMagicFrom work on plain bytes without a
 * row, and DescribeFramingRow only puts a row into words.
 */
#include "transcoda/containers/framings/FramingRow.h"

#include <cstdio>
#include <cstring>

#include "transcoda/formats/CivilTime.h"

const KindRow* FramingRow::KindAt(const uint8_t* at) const {
    if (hasMagic && std::memcmp(at + magicOffset, magic, magicSize) != 0) return nullptr;
    if (!kind.present) return kindCount > 0 ? &kinds[0] : nullptr;
    uint64_t value = kind.Read(at);
    // The flag lies above the range of a byte, so kind byte 01 with the bit set becomes 0x10001
    // and cannot be taken for another kind byte.
    if (keyFlag.present && (at[keyFlag.offset] >> keyFlagBit & 1) != 0) value += kKeyFlagValue;
    for (size_t i = 0; i < kindCount; ++i)
        if (kinds[i].value == value) return &kinds[i];
    return otherKindsAreData && kindCount > 0 ? &kinds[0] : nullptr;
}

// The farthest end among the magic, the kind and the key flag, since KindAt reads all three.
size_t FramingRow::Shortest() const {
    size_t shortest = hasMagic ? static_cast<size_t>(magicOffset) + magicSize : 0;
    if (kind.End() > shortest) shortest = kind.End();
    if (keyFlag.End() > shortest) shortest = keyFlag.End();
    // Without a kind field the first row reads every frame, so its whole header, length field
    // included, can be asked for at once.
    if (!kind.present && kindCount > 0 && kinds[0].header > shortest) shortest = kinds[0].header;
    return shortest;
}

namespace {

// The frame's size as its length says, before any padding.
bool UnpaddedSize(const KindRow& row, size_t trailer, const uint8_t* at, size_t& size) {
    const uint64_t value = row.length.Read(at);
    // Dividing the limit keeps the product below from overflowing; it needs a `lengthUnit` that is
    // not 0.
    if (value > kMaxRecorderFrame / row.lengthUnit) return false;
    // Signed, because `lengthAdds` may be negative and take the sum below zero.
    int64_t frame = static_cast<int64_t>(value * row.lengthUnit) + row.lengthAdds;
    if (!row.extensionCounted && row.extension.present) frame += at[row.extension.offset];
    // At least one byte must remain besides header and trailer: with 16 and 4, a frame of 20 is
    // refused and one of 21 passes.
    if (frame <= static_cast<int64_t>(row.header + trailer)) return false;
    size = static_cast<size_t>(frame);
    return true;
}

}  // namespace

bool FramingRow::FrameAt(const uint8_t* at, size_t& frameSize) const {
    const KindRow* row = KindAt(at);
    if (row == nullptr || !UnpaddedSize(*row, trailer, at, frameSize)) return false;
    // Rounds up to the next multiple of `align`, which must not be 0: 21 bytes aligned to 8 give
    // 28 / 8 * 8 = 24, and an `align` of 1 changes nothing.
    frameSize = (frameSize + align - 1) / align * align;
    return true;
}

bool FramingRow::PayloadOf(const uint8_t* frame, size_t frameSize, size_t& offset, size_t& size) const {
    const KindRow* row = KindAt(frame);
    size_t whole = 0;
    // `frameSize` may include the padding, so the unpadded size is worked out again and only has
    // to fit within it.
    if (row == nullptr || !UnpaddedSize(*row, trailer, frame, whole) || whole > frameSize) return false;
    const size_t extra = (row->extension.present ? frame[row->extension.offset] : 0) + row->payloadSkip;
    const size_t pad = row->pad.present ? frame[row->pad.offset] : 0;
    // Checked before the subtraction, which is unsigned and would wrap. Equality passes and gives
    // an empty payload.
    if (whole < row->header + extra + trailer + pad) return false;
    offset = row->header + extra;
    // A whole of 100 with header 16, extension 8, trailer 4 and pad 2 gives offset 24 and size 70.
    size = whole - offset - trailer - pad;
    return true;
}

uint64_t DateSeconds(DateForm form, const HeaderField& field, const uint8_t* header) {
    if (form == DateForm::None) return 0;
    CivilTime t{};
    if (form == DateForm::Bcd) {
        unsigned parts[kBcdDateBytes];
        for (size_t i = 0; i < kBcdDateBytes; ++i) {
            const unsigned byte = header[field.offset + i];
            // A half byte above 9 is no decimal digit: 0x23 reads as 23, while 0x1A makes the
            // whole date 0.
            if ((byte >> 4) > 9 || (byte & 15) > 9) return 0;
            parts[i] = (byte >> 4) * 10 + (byte & 15);
        }
        t.year = 2000 + parts[0], t.month = parts[1], t.day = parts[2];
        t.hour = parts[3], t.minute = parts[4], t.second = parts[5];
        return IsCivil(t) ? SecondsFromCivil(t) : 0;
    }
    const uint64_t value = field.Read(header);
    if (form == DateForm::UnixSeconds) return value;
    if (form == DateForm::UnixMilliseconds) return value / 1000;
    // For example, 0x614C7209 unpacks to second 9, minute 8, hour 7, day 6, month 5 and year 2024.
    t.second = value & 0x3F;
    t.minute = value >> 6 & 0x3F;
    t.hour = value >> 12 & 0x1F;
    t.day = value >> 17 & 0x1F;
    t.month = value >> 22 & 0x0F;
    t.year = 2000 + static_cast<int64_t>(value >> 26 & 0x3F);
    if (!IsCivil(t)) return 0;  // no 31 February
    return SecondsFromCivil(t);
}

// The result may be a place where the magic is only cut off, or `at` itself, so a caller that
// needs a whole magic must compare the bytes there.
size_t NextMagicFrom(const uint8_t* data, size_t size, size_t at, const uint8_t* magic, size_t magicSize, size_t magicOffset,
                     const StartCodeList* codes) {
    size_t j = 0;
    while (j < magicSize && magic[j] == 0) ++j;
    if (j == magicSize) return at;  // a magic of zeros: every place
    // Where a magic cut off by the end of the bytes could begin: the bytes
    // from there are all a reader that goes on in the next block must keep.
    const size_t cutOff = size >= magicOffset + magicSize ? size - magicOffset - magicSize + 1 : 0;
    // With 100 bytes and a 4-byte magic at offset 0, `cutOff` is 97: place 96 is the last that can
    // hold it whole. From 97 on there is nothing to search.
    if (at >= cutOff) return at;
    // The whole magic, many places at once: its first byte alone stands by
    // chance every 256 bytes of coded video.
    const size_t found = codes != nullptr ? codes->Find(at + magicOffset, magic, magicSize)
                                          : FindBytes(data, at + magicOffset, size, magic, magicSize);
    // The search ran over the magic's own position, so `magicOffset` is taken off again to give
    // the header's start.
    return found < size ? found - magicOffset : cutOff;
}

FrameKind KindOf(const FramingRow& row, const uint8_t* frame, size_t frameSize) {
    const KindRow* kind = row.KindAt(frame);
    size_t offset = 0, size = 0;
    if (kind == nullptr || !row.PayloadOf(frame, frameSize, offset, size)) return FrameKind::Other;
    return CarriedBy(*kind, frame + offset, size);
}

FrameKind CarriedBy(const KindRow& kind, const uint8_t* payload, size_t size) {
    // Only ByContent takes a missing start code for sound; a kind declared as pictures becomes
    // Other instead.
    const bool startCode = BeginsWithStartCode(payload, size);
    switch (kind.carries) {
        case Carries::ByContent: return startCode ? FrameKind::Video : FrameKind::Sound;
        case Carries::KeyPicture:
        case Carries::Picture: return startCode ? FrameKind::Video : FrameKind::Other;
        case Carries::Sound: return FrameKind::Sound;
        default: return FrameKind::Other;
    }
}

namespace {

// The table ends at an entry with neither codec nor rate. Testing both lets a rate entry leave its
// codec Unspecified without ending the table.
const CodeMeaning* Meaning(const CodeMeaning* table, uint8_t code) {
    for (; table != nullptr && (table->codec != DeclaredCodec::Unspecified || table->rate != 0); ++table)
        if (table->code == code) return table;
    return nullptr;
}

}  // namespace

NamedSound SoundNamedIn(const FramingRow& row, const uint8_t* frame, size_t frameSize) {
    NamedSound named;
    const KindRow* kind = row.KindAt(frame);
    if (kind == nullptr) return named;
    // The weakest source: a codec byte in the header replaces it, and a sound item in the
    // extension replaces both.
    named.codec = kind->soundIs;
    uint8_t codec = 0, rate = 0;
    bool hasCodec = false, hasRate = false;
    if (kind->soundCodec.present) codec = frame[kind->soundCodec.offset], hasCodec = true;
    if (kind->soundRate.present) rate = frame[kind->soundRate.offset], hasRate = true;
    if (row.items != nullptr && kind->extension.present) {
        // The extension's items in turn, each by its type's size.
        const size_t end = kind->header + frame[kind->extension.offset];
        size_t at = kind->header;
        // An extension that runs past the frame is not walked at all. Item sizes in the table must
        // be above 0, or `at` would stand still.
        while (at < end && end <= frameSize) {
            const ExtensionItem* item = row.items;
            while (item->type != 0 && item->type != frame[at]) ++item;
            if (item->type == 0 || at + item->size > end) break;  // a type not known: its size is not either
            if (item->names == ItemNames::Sound) {
                codec = frame[at + item->codecAt], hasCodec = true;
                rate = frame[at + item->rateAt], hasRate = true;
            }
            at += item->size;
        }
    }
    if (hasCodec) {
        const CodeMeaning* meaning = Meaning(row.soundCodes, codec);
        // A code the table lacks gives Unsupported, even where `soundIs` named a codec; an unknown
        // rate below just leaves 0.
        named.codec = meaning != nullptr ? meaning->codec : DeclaredCodec::Unsupported;
    }
    if (hasRate) {
        const CodeMeaning* meaning = Meaning(row.rateCodes, rate);
        if (meaning != nullptr) named.rate = meaning->rate;
    }
    return named;
}

namespace {

std::string FieldWords(const HeaderField& field) {
    return std::to_string(field.width * 8) + "-bit" + (field.width == 1 ? "" : field.bigEndian ? " BE" : " LE");
}

}  // namespace

std::string DescribeFramingRow(const FramingRow& row) {
    if (row.name[0] != '\0') return std::string("known framing: ") + row.name;
    if (row.kindCount == 0) return "no framing";
    // Kinds that each lay out a header of their own, kind by kind.
    bool ownLayouts = false;
    for (size_t i = 1; i < row.kindCount; ++i)
        ownLayouts = ownLayouts || row.kinds[i].header != row.kinds[0].header || row.kinds[i].length.offset != row.kinds[0].length.offset;
    if (ownLayouts && row.kind.present && !row.otherKindsAreData) {
        std::string words = std::to_string(row.magicSize) + "-byte magic at " + std::to_string(row.magicOffset) + ", kind at " +
                            std::to_string(row.kind.offset);
        // Indexed by the value of Carries, so the order must follow that enum.
        static const char* const kCarries[] = {"", "key pictures", "pictures", "sound", "data", "index"};
        for (size_t i = 0; i < row.kindCount; ++i) {
            const KindRow& kind = row.kinds[i];
            char value[8];
            // Only the low byte is shown, so a kind's key flag does not appear in the words.
            std::snprintf(value, sizeof value, "%02X", static_cast<unsigned>(kind.value & 0xFF));
            words += std::string("; ") + value + " " + kCarries[static_cast<int>(kind.carries)] + ", " +
                     std::to_string(kind.header) + "-byte header, length at " + std::to_string(kind.length.offset) + " (" +
                     FieldWords(kind.length) + ")";
        }
        return words;
    }
    const KindRow& first = row.kinds[0];
    std::string words = std::to_string(first.header) + "-byte header";
    if (row.hasMagic) {
        if (row.magicSize != 4) words += ", " + std::to_string(row.magicSize) + "-byte";
        words += std::string(row.magicSize != 4 ? " " : ", ") + "magic at " + std::to_string(row.magicOffset);
    }
    // Without a trailer, a length of the whole frame is one of header and payload.
    const char* counts = row.counts == LengthCounts::Payload ? "payload"
                         : row.counts == LengthCounts::HeaderAndPayload || row.trailer == 0 ? "header and payload"
                                                                                           : "whole frame";
    words += ", length at " + std::to_string(first.length.offset) + " (" + FieldWords(first.length) + ", " + counts + ")";
    if (row.kind.present) words += ", kind at " + std::to_string(row.kind.offset);
    // Only the first kind with an extension is named.
    for (size_t i = 0; i < row.kindCount; ++i) {
        if (!row.kinds[i].extension.present) continue;
        words += ", extension sized at " + std::to_string(row.kinds[i].extension.offset);
        break;
    }
    if (row.clockUnit == ClockUnit::WallClock) {
        words += ", time at " + std::to_string(row.date.offset) + " (s) and " + std::to_string(row.subSecond.offset) +
                 (row.subSecondTicks == 1000 ? " (ms)" : " (us)");
    } else if (row.clock.present) {
        const char* unit = row.clockUnit == ClockUnit::Milliseconds ? "ms"
                           : row.clockUnit == ClockUnit::Ticks90kHz ? "90 kHz"
                           : row.clockUnit == ClockUnit::Microseconds ? "us" : "ms, wrapping";
        words += ", time at " + std::to_string(row.clock.offset) + " (" + unit + ")";
    }
    if (row.dateForm != DateForm::None) {
        words += ", date at " + std::to_string(row.date.offset) + (row.dateForm == DateForm::Packed ? " (packed)" : "");
        if (row.dateUndecided) words += " (seconds since 1970, or packed: the first frames do not tell)";
    }
    if (row.trailer > 0) words += ", " + std::to_string(row.trailer) + "-byte trailer";
    if (row.align > 1) words += ", padded to " + std::to_string(row.align) + " bytes";
    return words;
}
