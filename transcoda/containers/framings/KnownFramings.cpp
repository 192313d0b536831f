#include "transcoda/containers/framings/KnownFramings.h"

#include <cstring>

namespace {

// Sample rates by index, as the framings below number them.
const CodeMeaning kRateIndex[] = {
    {0, DeclaredCodec::Unspecified, 8000},   {1, DeclaredCodec::Unspecified, 4000},
    {2, DeclaredCodec::Unspecified, 8000},   {3, DeclaredCodec::Unspecified, 11025},
    {4, DeclaredCodec::Unspecified, 16000},  {5, DeclaredCodec::Unspecified, 20000},
    {6, DeclaredCodec::Unspecified, 22050},  {7, DeclaredCodec::Unspecified, 32000},
    {8, DeclaredCodec::Unspecified, 44100},  {9, DeclaredCodec::Unspecified, 48000},
    {10, DeclaredCodec::Unspecified, 96000}, {11, DeclaredCodec::Unspecified, 192000},
    {12, DeclaredCodec::Unspecified, 64000}, {0, DeclaredCodec::Unspecified, 0},
};

// "DHAV": a 24-byte header (magic, kind, subtype, channel, sub-number, frame
// number, the whole frame's length, a packed date, a 16-bit millisecond
// counter, the extension's size, a checksum), an extension of typed items,
// the payload, and "dhav" with the length again.
const ExtensionItem kDhavItems[] = {
    {0x80, 4, ItemNames::Nothing, 0, 0},  // width and height in 8s
    {0x81, 4, ItemNames::Nothing, 0, 0},  // video codec and rate
    {0x82, 8, ItemNames::Nothing, 0, 0},  // width and height, 16 bits each
    {0x83, 4, ItemNames::Sound, 2, 3},    // channels, codec, rate index
    {0x8C, 8, ItemNames::Sound, 3, 4},    // the same, a byte later, in 8 bytes
    {0x88, 8, ItemNames::Nothing, 0, 0},  {0x91, 8, ItemNames::Nothing, 0, 0}, {0x92, 8, ItemNames::Nothing, 0, 0},
    {0x93, 8, ItemNames::Nothing, 0, 0},  {0x95, 8, ItemNames::Nothing, 0, 0}, {0x9A, 8, ItemNames::Nothing, 0, 0},
    {0x9B, 8, ItemNames::Nothing, 0, 0},  {0xB3, 8, ItemNames::Nothing, 0, 0}, {0x84, 4, ItemNames::Nothing, 0, 0},
    {0x85, 4, ItemNames::Nothing, 0, 0},  {0x8B, 4, ItemNames::Nothing, 0, 0}, {0x94, 4, ItemNames::Nothing, 0, 0},
    {0x96, 4, ItemNames::Nothing, 0, 0},  {0xA0, 4, ItemNames::Nothing, 0, 0}, {0xB2, 4, ItemNames::Nothing, 0, 0},
    {0xB4, 4, ItemNames::Nothing, 0, 0},  {0, 0, ItemNames::Nothing, 0, 0},
};
const CodeMeaning kDhavSound[] = {
    {0x0E, DeclaredCodec::Alaw, 0},    {0x0A, DeclaredCodec::Mulaw, 0},   {0x16, DeclaredCodec::Mulaw, 0},
    {0x1A, DeclaredCodec::AdtsAac, 0}, {0x0C, DeclaredCodec::Pcm16Le, 0}, {0x10, DeclaredCodec::Pcm16Le, 0},
    {0x1F, DeclaredCodec::MpegAudio, 0}, {0x21, DeclaredCodec::MpegAudio, 0}, {0, DeclaredCodec::Unspecified, 0},
};

FramingRow Dhav() {
    FramingRow row;
    row.name = "dhav";
    row.header = 24;
    row.trailer = 8;
    row.trailerHasMagic = true;
    std::memcpy(row.trailerMagic, "dhav", 4);
    row.counts = LengthCounts::WholeFrame;
    row.hasMagic = true;
    row.magicSize = 4;
    std::memcpy(row.magic, "DHAV", 4);
    row.kind = Field(4, 1);
    const struct { uint8_t value; Carries carries; } kinds[] = {
        {0xFD, Carries::KeyPicture}, {0xFC, Carries::Picture}, {0xF0, Carries::Sound}, {0xF1, Carries::Data}};
    for (const auto& each : kinds) {
        KindRow& kind = row.kinds[row.kindCount++];
        kind.value = each.value;
        kind.carries = each.carries;
        kind.header = 24;
        kind.length = Field(12, 4);
        kind.extension = Field(22, 1);
    }
    row.clockUnit = ClockUnit::Wrapping;
    row.clock = Field(20, 2);
    row.dateForm = DateForm::Packed;
    row.date = Field(16, 4);
    row.channel = Field(6, 1);
    row.items = kDhavItems;
    row.soundCodes = kDhavSound;
    row.rateCodes = kRateIndex;
    return row;
}

// Frames that begin as start codes, the kind in the fourth byte: a key
// picture (codec, rate, width and height in 8s, a packed date, a 32-bit
// length: 16 bytes), another picture (a 32-bit length: 8), sound (codec,
// rate code, a 16-bit length: 8), information (type, count, a 16-bit
// length: 8). No running clock: the pictures come at the stream's rate.
const CodeMeaning kStartCodeSound[] = {
    {0x0E, DeclaredCodec::Alaw, 0}, {0x0A, DeclaredCodec::Mulaw, 0}, {0, DeclaredCodec::Unspecified, 0}};

FramingRow StartCodeKinds() {
    FramingRow row;
    row.name = "start-code-kinds";
    row.header = 16;
    row.hasMagic = true;
    row.magicSize = 3;
    row.magic[2] = 1;
    row.kind = Field(3, 1);
    const struct { uint8_t value; Carries carries; uint8_t header; HeaderField length; } kinds[] = {
        {0xFC, Carries::KeyPicture, 16, Field(12, 4)},
        {0xFD, Carries::Picture, 8, Field(4, 4)},
        {0xFA, Carries::Sound, 8, Field(6, 2)},
        {0xF9, Carries::Data, 8, Field(6, 2)},
    };
    for (const auto& each : kinds) {
        KindRow& kind = row.kinds[row.kindCount++];
        kind.value = each.value;
        kind.carries = each.carries;
        kind.header = each.header;
        kind.length = each.length;
        kind.lengthAdds = each.header;
        kind.dated = each.value == 0xFC;
    }
    row.kinds[2].soundCodec = Field(4, 1);
    row.kinds[2].soundRate = Field(5, 1);
    row.dateForm = DateForm::Packed;
    row.date = Field(8, 4);
    row.soundCodes = kStartCodeSound;
    row.rateCodes = kRateIndex;
    return row;
}

// "HXVS" file header (16 bytes, the width and height); frames of 16-byte
// headers whose magic says the kind: "HXVF" a unit of a picture (a 32-bit
// length, a time in ms, a key flag), "HXAF" A-law sound whose payload opens
// with a 4-byte block header, "HXFI" the index that ends the file.
uint32_t Tag(const char* text) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 | static_cast<uint8_t>(text[1]) << 16 |
           static_cast<uint8_t>(text[2]) << 8 | static_cast<uint8_t>(text[3]);
}

FramingRow Hxvs() {
    FramingRow row;
    row.name = "hxvs";
    row.header = 16;
    row.hasMagic = true;
    row.magicSize = 2;
    std::memcpy(row.magic, "HX", 2);
    row.kind = Field(0, 4, true);
    const struct { const char* tag; Carries carries; } kinds[] = {
        {"HXVF", Carries::Picture}, {"HXAF", Carries::Sound}, {"HXFI", Carries::Index}};
    for (const auto& each : kinds) {
        KindRow& kind = row.kinds[row.kindCount++];
        kind.value = Tag(each.tag);
        kind.carries = each.carries;
        kind.header = 16;
        kind.length = Field(4, 4);
        kind.lengthAdds = 16;
    }
    row.kinds[1].payloadSkip = 4;
    row.kinds[1].soundIs = DeclaredCodec::Alaw;
    row.clockUnit = ClockUnit::Milliseconds;
    row.clock = Field(8, 4);
    return row;
}

// Frames in a row that confirm a place as the first frame.
constexpr size_t kConfirming = 3;

bool FrameHere(const FramingRow& row, const uint8_t* data, size_t size, size_t at, size_t& frame) {
    if (at + row.Shortest() > size) return false;
    const KindRow* kind = row.KindAt(data + at);
    return kind != nullptr && kind->carries != Carries::Index && at + kind->header <= size && row.FrameAt(data + at, frame);
}

// Whether frames chain from `at` (kConfirming of them, or to the end of the bytes).
bool ChainsFrom(const FramingRow& row, const uint8_t* data, size_t size, size_t at) {
    for (size_t n = 0; n < kConfirming; ++n) {
        size_t frame = 0;
        if (!FrameHere(row, data, size, at, frame)) return false;
        at += frame;
        if (at >= size) return at == size || n > 0;
    }
    return true;
}

// The next place from `at` where the row's magic may stand.
size_t NextMagic(const FramingRow& row, const uint8_t* data, size_t size, size_t at, const StartCodeList* codes) {
    return NextMagicFrom(data, size, at, row.magic, row.magicSize, row.magicOffset, codes);
}

}  // namespace

const std::vector<FramingRow>& KnownFramings() {
    static const std::vector<FramingRow> rows = {Dhav(), StartCodeKinds(), Hxvs()};
    return rows;
}

const FramingRow* KnownFramingNamed(const std::string& name) {
    for (const FramingRow& row : KnownFramings())
        if (name == row.name) return &row;
    return nullptr;
}

FramingReading ReadByFraming(const FramingRow& known, const uint8_t* data, size_t size, const StartCodeList* codes) {
    FramingReading reading;
    size_t at = NextMagic(known, data, size, 0, codes);
    bool first = true;
    while (at < size) {
        if (!ChainsFrom(known, data, size, at)) {
            at = NextMagic(known, data, size, at + 1, codes);
            continue;
        }
        if (first) {
            reading.row = known;
            reading.row.found = true;
            reading.row.firstFrame = at;
            first = false;
        }
        // Frames in a row from here, then the search goes on past the damage.
        size_t frame = 0;
        while (FrameHere(known, data, size, at, frame) && at + frame <= size) {
            reading.explains += frame;
            at += frame;
        }
        const KindRow* kind = at + known.Shortest() <= size ? known.KindAt(data + at) : nullptr;
        if (kind != nullptr && kind->carries == Carries::Index) break;  // the recorder's index ends the frames
        at = NextMagic(known, data, size, at + 1, codes);
    }
    return reading;
}

FramingReading ReadByKnownFramings(const uint8_t* data, size_t size, const StartCodeList* codes) {
    FramingReading best;
    for (const FramingRow& row : KnownFramings()) {
        FramingReading reading = ReadByFraming(row, data, size, codes);
        if (reading.row.found && reading.explains > best.explains) best = reading;
    }
    return best;
}
