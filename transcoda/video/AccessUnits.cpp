#include "transcoda/video/AccessUnits.h"

#include <algorithm>

#include "transcoda/formats/NalUnitTypes.h"

namespace {
const uint8_t kStartCode[] = {0, 0, 0, 1};

// Keeps the first timestamps a chunk is given.
void Stamp(PesTimestamps& chunk, const PesTimestamps& unit) {
    if (!chunk.hasPts && unit.hasPts) chunk = unit;
}
}  // namespace

AccessUnitBuilder::Role AccessUnitBuilder::Classify(const uint8_t* unit, size_t size, bool& randomAccessSkipped) const {
    randomAccessSkipped = false;
    if (size == 0 || (unit[0] & 0x80) != 0) return Role::Damaged;
    if (m_codec == Codec::H264) {
        using namespace h264;
        const int type = TypeOf(unit[0]);
        if (type == kUnspecified || type > kSliceExtensionDepth) return Role::Damaged;  // reserved or unspecified
        if (type >= kNonIdrSlice && type <= kIdrSlice) return Role::Slice;
        if (type == kSequenceParameterSet || type == kPictureParameterSet) return Role::ParameterSet;
        if (type == kSei) return IsWellFormedSei(unit, size, 1) ? Role::BeginsUnit : Role::Damaged;
        if (type == kAccessUnitDelimiter) return IsWellFormedDelimiter(unit, size, 1) ? Role::BeginsUnit : Role::Damaged;
        if (type >= kPrefixNal && type <= kReservedBeforeUnit) return Role::BeginsUnit;
        return Role::Trailing;  // end of sequence or stream, filler, extensions
    }
    // H.265: the base layer only, temporal id plus one never zero.
    using namespace h265;
    if (size < 3 || (unit[1] & 0x07) == 0 || (unit[0] & 0x01) != 0 || (unit[1] & 0xF8) != 0) return Role::Damaged;
    const int type = TypeOf(unit[0]);
    if (type <= kLastSlice) {
        if ((type >= kReservedNonIrapFirst && type <= kReservedNonIrapLast) || type >= kReservedIrapFirst)
            return Role::Damaged;  // reserved picture types
        randomAccessSkipped = type == kRaslN || type == kRaslR;
        return Role::Slice;
    }
    if (type >= kVideoParameterSet && type <= kPictureParameterSet) return Role::ParameterSet;
    if (type == kPrefixSei) return IsWellFormedSei(unit, size, 2) ? Role::BeginsUnit : Role::Damaged;
    if (type == kSuffixSei) return IsWellFormedSei(unit, size, 2) ? Role::Trailing : Role::Damaged;
    if (type == kAccessUnitDelimiter) return IsWellFormedDelimiter(unit, size, 2) ? Role::BeginsUnit : Role::Damaged;
    if ((type >= kReservedPrefixFirst && type <= kReservedPrefixLast) || (type >= kUnspecifiedFirst && type <= kUnspecifiedLast))
        return Role::BeginsUnit;
    return Role::Trailing;
}

void AccessUnitBuilder::Chunk::AppendUnitPrefix(size_t size) {
    if (form == UnitForm::StartCodes) {
        pieces.push_back({kStartCode, 0, sizeof kStartCode});
    } else {
        // The unit's size, most significant byte first, kept with the chunk.
        const uint32_t n = static_cast<uint32_t>(size);
        const uint8_t length[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                   static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        pieces.push_back({nullptr, owned.size(), sizeof length});
        owned.insert(owned.end(), length, length + sizeof length);
    }
    bytes += sizeof kStartCode;  // either way four bytes
}

void AccessUnitBuilder::Chunk::AppendUnit(const uint8_t* unit, size_t size) {
    AppendUnitPrefix(size);
    pieces.push_back({unit, 0, size});
    bytes += size;
}

void AccessUnitBuilder::Chunk::AppendOwnedUnit(const uint8_t* unit, size_t size) {
    AppendUnitPrefix(size);
    pieces.push_back({nullptr, owned.size(), size});
    owned.insert(owned.end(), unit, unit + size);
    bytes += size;
}

void AccessUnitBuilder::Chunk::AppendChunk(const Chunk& other) {
    for (Piece piece : other.pieces) {
        if (piece.external == nullptr) piece.offset += owned.size();
        pieces.push_back(piece);
    }
    owned.insert(owned.end(), other.owned.begin(), other.owned.end());
    bytes += other.bytes;
}

void AccessUnitBuilder::Chunk::Pin() {
    for (Piece& piece : pieces) {
        if (piece.external == nullptr || piece.external == kStartCode) continue;
        const size_t offset = owned.size();
        owned.insert(owned.end(), piece.external, piece.external + piece.size);
        piece = {nullptr, offset, piece.size};
    }
}

void AccessUnitBuilder::Chunk::SpansInto(std::vector<Span>& spans) const {
    spans.clear();
    for (const Piece& piece : pieces)
        spans.push_back({piece.external != nullptr ? piece.external : owned.data() + piece.offset, piece.size});
}

void AccessUnitBuilder::Pin() {
    m_current.Pin();
    m_pending.Pin();
}

bool AccessUnitBuilder::Add(const uint8_t* unit, size_t size, const PesTimestamps& time) {
    PesTimestamps stamped = time;
    Stamp(stamped, m_unplacedTime);
    m_unplacedTime = PesTimestamps();
    const bool completed = Add(unit, size);
    if (!stamped.hasPts) return completed;
    switch (m_placed) {
        case Placed::Current:
        case Placed::Pending:
            // Timestamps belong to the access unit that begins in their
            // packet: on a unit of one that began before it (a muxer cut the
            // packets inside it), they wait for the next access unit.
            if (!m_beginsAccessUnit) {
                m_unplacedTime = stamped;
            } else {
                Stamp(m_placed == Placed::Current ? m_currentTime : m_pendingTime, stamped);
            }
            break;
        case Placed::Dropped: m_unplacedTime = stamped; break;
    }
    return completed;
}

bool AccessUnitBuilder::Add(const uint8_t* unit, size_t size) {
    const bool completed = AddUnit(unit, size);
    const size_t units = (m_current.pieces.size() + m_pending.pieces.size()) / 2;
    if (m_current.bytes + m_pending.bytes > kMaxChunkBytes || units > kMaxChunkUnits) DropOversized();
    return completed;
}

void AccessUnitBuilder::DropOversized() {
    // No picture is this big: what is held is damage. Units waiting to open
    // the next picture (a run of delimiters, say) go alone; a picture that
    // grew this big cannot be decoded and goes whole. Building starts again
    // at the next picture's first slice.
    m_dropped += m_pending.pieces.size() / 2;
    ResetPending();
    if (m_placed == Placed::Pending) m_placed = Placed::Dropped;
    const size_t units = m_current.pieces.size() / 2;
    if (m_current.bytes <= kMaxChunkBytes && units <= kMaxChunkUnits) return;
    m_dropped += units;
    ResetCurrent();
    m_placed = Placed::Dropped;
}

bool AccessUnitBuilder::AddUnit(const uint8_t* unit, size_t size) {
    m_beginsAccessUnit = false;
    bool rasl = false;
    const Role role = Classify(unit, size, rasl);
    switch (role) {
        case Role::Damaged:
            ++m_dropped;
            m_placed = Placed::Dropped;
            return false;
        case Role::ParameterSet: {
            ParameterSetKey key;
            if (!m_sets.AddParameterSet(unit, size, key)) {
                ++m_dropped;
                m_placed = Placed::Dropped;
                return false;
            }
            if (!m_seenKeyframe) m_carried[key].assign(unit, unit + size);
            (m_currentHasPicture ? m_pendingSets : m_currentSets).Insert(key);
            OpenNext(unit, size);
            return false;
        }
        case Role::BeginsUnit:
            OpenNext(unit, size);
            return false;
        case Role::Trailing:
            m_placed = m_pending.Empty() ? Placed::Current : Placed::Pending;
            (m_pending.Empty() ? m_current : m_pending).AppendUnit(unit, size);
            return false;
        case Role::Slice:
            break;
    }
    SliceHeader slice;
    m_placed = Placed::Dropped;
    if (!m_sets.ReadSlice(unit, size, slice)) {
        ++m_dropped;
        return false;
    }
    if (rasl && m_skippingLeading) {
        if (slice.firstSliceOfPicture) ++m_droppedLeading;
        return false;
    }
    return AddSlice(unit, size, slice);
}

void AccessUnitBuilder::OpenNext(const uint8_t* unit, size_t size) {
    // Before a picture's first slice: it opens the next access unit (or, at
    // the start, the first), which begins with the first such unit.
    Chunk& opening = m_currentHasPicture ? m_pending : m_current;
    m_beginsAccessUnit = opening.Empty();
    opening.AppendUnit(unit, size);
    m_placed = m_currentHasPicture ? Placed::Pending : Placed::Current;
}

bool AccessUnitBuilder::IsSecondField(const SliceHeader& slice) const {
    return m_codec == Codec::H264 && m_fieldsInCurrent == 1 && slice.fieldPicture && m_lastSlice.fieldPicture &&
           slice.bottomField != m_lastSlice.bottomField && slice.frameNum == m_lastSlice.frameNum &&
           slice.firstMacroblock == 0 && (!slice.idr || (m_lastSlice.idr && slice.idrPicId == m_lastSlice.idrPicId));
}

bool AccessUnitBuilder::AddSlice(const uint8_t* unit, size_t size, const SliceHeader& slice) {
    bool completed = false;
    if (m_currentHasPicture && !ParameterSetStore::StartsNewPicture(m_codec, m_lastSlice, slice)) {
        TakePending();  // another slice of the same picture
    } else if (!slice.firstSliceOfPicture) {
        // A picture whose first slice is lost cannot be decoded: damage.
        ++m_dropped;
        return false;
    } else if (m_currentHasPicture && IsSecondField(slice)) {
        // The second field is an access unit of its own, in the chunk of the first: its stamp goes.
        m_beginsAccessUnit = m_pending.Empty();
        TakePending();
        m_fieldsInCurrent = 2;
    } else {
        m_beginsAccessUnit = m_currentHasPicture ? m_pending.Empty() : m_current.Empty();
        if (m_currentHasPicture) completed = Complete();
        StartChunk(slice);
    }
    m_current.AppendUnit(unit, size);
    m_placed = Placed::Current;
    m_currentHasPicture = true;
    m_lastSlice = slice;
    m_currentWidth = std::max(m_currentWidth, slice.width);
    m_currentHeight = std::max(m_currentHeight, slice.height);
    return completed;
}

void AccessUnitBuilder::StartChunk(const SliceHeader& slice) {
    // m_current holds what came before the first slice (and nothing else).
    TakePending();
    m_currentKeyframe = slice.idr;  // IDR (H.264) or IRAP (H.265)
    m_order.Next(slice);
    m_currentOrder = {m_order.Known(), m_order.Count(), m_order.Restarted()};
    m_fieldsInCurrent = slice.fieldPicture ? 1 : 2;
    if (slice.idr) {
        // Leading pictures of a clean random access point reference pictures
        // before it; they are dropped only after the first one of the stream.
        m_skippingLeading = m_codec == Codec::H265 && !m_seenKeyframe;
    }
}

void AccessUnitBuilder::TakePending() {
    m_current.AppendChunk(m_pending);
    Stamp(m_currentTime, m_pendingTime);
    m_currentSets.InsertAll(m_pendingSets);
    ResetPending();
}

bool AccessUnitBuilder::Finish() {
    ResetPending();  // nothing after the last picture opens another one
    if (!m_currentHasPicture) return false;
    return Complete();
}

bool AccessUnitBuilder::Complete() {
    const bool keep = m_currentKeyframe || m_seenKeyframe;
    if (keep) {
        m_completed.Clear();
        if (!m_seenKeyframe) {
            // The parameter sets that came with dropped pictures go in front
            // of the first keyframe, unless it brings its own.
            for (const auto& carried : m_carried) {
                if (!m_currentSets.Contains(carried.first))
                    m_completed.AppendOwnedUnit(carried.second.data(), carried.second.size());
            }
            m_carried.clear();
        }
        if (m_completed.Empty()) {
            std::swap(m_completed, m_current);  // the common case: nothing is copied
        } else {
            m_completed.AppendChunk(m_current);
        }
        m_completed.SpansInto(m_completedSpans);
        m_completedKeyframe = m_currentKeyframe;
        m_completedOrder = m_currentOrder;
        m_completedTime = m_currentTime;
        m_seenKeyframe = true;
        m_maxWidth = std::max(m_maxWidth, m_currentWidth);
        m_maxHeight = std::max(m_maxHeight, m_currentHeight);
    } else {
        ++m_droppedLeading;
    }
    ResetCurrent();
    return keep;
}

void AccessUnitBuilder::ResetCurrent() {
    m_current.Clear();
    m_currentTime = PesTimestamps();
    m_currentSets.Clear();
    m_currentHasPicture = false;
    m_currentKeyframe = false;
    m_fieldsInCurrent = 0;
    m_currentWidth = m_currentHeight = 0;
}

void AccessUnitBuilder::ResetPending() {
    m_pending.Clear();
    m_pendingSets.Clear();
    m_pendingTime = PesTimestamps();
}
