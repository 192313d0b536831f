#include "transcoda/containers/framings/FramingDraft.h"

FramingRow RowFrom(const Draft& draft) {
    FramingRow row;
    row.found = true;
    row.firstFrame = draft.firstFrame;
    row.trailer = draft.trailer;
    row.align = draft.align;
    row.counts = draft.counts;
    row.hasMagic = draft.hasMagic;
    row.magicOffset = draft.magicOffset;
    row.magicSize = draft.magicSize;
    for (int i = 0; i < 4; ++i) row.magic[i] = draft.magic[i];
    row.clockUnit = draft.clockUnit;
    row.clock = draft.clock;
    row.dateForm = draft.dateForm;
    row.date = draft.date;
    row.dateUndecided = draft.dateUndecided;
    row.subSecond = draft.subSecond;
    row.subSecondTicks = draft.subSecondTicks;
    row.header = draft.header;

    KindRow shared;
    shared.header = static_cast<uint8_t>(draft.header);
    shared.length = draft.length;
    shared.lengthAdds = draft.lengthAdds;
    shared.extension = draft.extension;
    auto add = [&](uint8_t value, Carries carries, size_t header) {
        if (row.kindCount == kMostKinds) return;
        KindRow kind = shared;
        kind.value = value;
        kind.carries = carries;
        // A kind's own header is the shared one and more: what lies between is the kind's extension.
        kind.payloadSkip = static_cast<uint8_t>(header - draft.header);
        row.kinds[row.kindCount++] = kind;
        if (header > row.header) row.header = header;
    };
    if (!draft.kind.present) {
        add(0, Carries::ByContent, draft.header);
        row.kinds[0].payloadSkip = 0;
        return row;
    }
    row.kind = draft.kind;
    // Kinds not seen in the first few MB are read by the shared layout and
    // carry data: the first row, of a value no byte takes.
    row.otherKindsAreData = true;
    add(0, Carries::Data, draft.header);
    row.kinds[0].value = 0x100;
    for (size_t value = 0; value < 256; ++value) {
        if (!draft.videoKinds.test(value)) continue;
        const auto own = draft.ownHeaders.find(static_cast<uint8_t>(value));
        add(static_cast<uint8_t>(value), Carries::Picture, own != draft.ownHeaders.end() ? own->second : draft.header);
    }
    if (draft.hasSoundKind) add(draft.soundKind, Carries::Sound, draft.header + draft.soundSkip);
    return row;
}
