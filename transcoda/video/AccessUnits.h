// Groups NAL units into the output's pictures: one chunk per picture as a decoder
// sees it (the two fields of a field pair share one), with the parameter sets
// and SEI that precede it. A chunk is a keyframe when its first picture is an
// IDR picture (H.264) or an IRAP picture (H.265).
//
// Only units that are what they claim to be are kept, byte for byte: a slice
// whose header does not parse or that names a parameter set never seen, a
// parameter set, SEI or delimiter that does not parse, is dropped as damage.
// The output starts at the first keyframe: pictures before it cannot be
// decoded and are dropped (counted), while the parameter sets they brought
// are put in front of that keyframe.
//
// The builder keeps no copy of the units it is given: a chunk is a list of
// spans into the caller's buffer, valid until the next Add. A caller that is
// about to overwrite its buffer calls Pin first, and the builder copies the
// few units of the chunk still being built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bitset>
#include <map>
#include <utility>
#include <vector>

#include "transcoda/video/PresentationOffsets.h"
#include "transcoda/formats/Spans.h"
#include "transcoda/formats/Timestamps.h"
#include "transcoda/formats/UnitForm.h"
#include "transcoda/video/ParameterSets.h"
#include "transcoda/video/OrderCounter.h"
#include "transcoda/video/SliceHeaders.h"

// Which parameter sets a chunk holds: a bit for each kind and id (no id is
// above 255), so that a stream of parameter sets costs no allocation.
class ParameterSetKeys {
public:
    void Insert(const ParameterSetKey& key) { m_bits.set(Index(key)); }
    void InsertAll(const ParameterSetKeys& other) { m_bits |= other.m_bits; }
    bool Contains(const ParameterSetKey& key) const { return m_bits.test(Index(key)); }
    void Clear() { m_bits.reset(); }

private:
    static size_t Index(const ParameterSetKey& key) { return static_cast<size_t>(key.first) * 256 + (key.second & 0xFF); }
    std::bitset<3 * 256> m_bits;
};

class AccessUnitBuilder {
public:
    // A chunk that grows past either (a picture whose slices never end, a
    // run of units that never makes a picture) is dropped as damage.
    static constexpr size_t kMaxChunkBytes = kLargestPicture;
    static constexpr size_t kMaxChunkUnits = 16384;

    // Each unit of a chunk is framed as `form` says (the output's writer declares it).
    explicit AccessUnitBuilder(Codec codec, UnitForm form = UnitForm::StartCodes)
        : m_codec(codec), m_sets(codec), m_current(form), m_pending(form), m_completed(form) {}

    // Adds a unit (header included, no start code). Returns true when it
    // completed a chunk, which Completed() then holds.
    bool Add(const uint8_t* unit, size_t size);
    // The same, for a unit that begins a PES packet with these timestamps: a
    // chunk takes the timestamps of the first stamped unit it holds (a unit
    // dropped as damage hands them to the next one).
    bool Add(const uint8_t* unit, size_t size, const PesTimestamps& time);
    // Completes the last chunk; false when there is none to write.
    bool Finish();
    // Copies what is kept of units whose bytes the caller is about to reuse.
    void Pin();

    // The completed chunk (units framed), valid until the next Add.
    const std::vector<Span>& Completed() const { return m_completedSpans; }
    bool CompletedIsKeyframe() const { return m_completedKeyframe; }
    // Where the completed picture is shown, as its codec counts it.
    const OrderCount& CompletedOrder() const { return m_completedOrder; }
    const PesTimestamps& CompletedTime() const { return m_completedTime; }
    uint64_t DroppedUnits() const { return m_dropped; }
    uint64_t DroppedLeadingPictures() const { return m_droppedLeading; }
    // The largest picture among the chunks handed out.
    uint32_t MaxWidth() const { return m_maxWidth; }
    uint32_t MaxHeight() const { return m_maxHeight; }

private:
    // A chunk's units: start codes, spans of the caller's bytes, and bytes of
    // its own (pinned units, carried parameter sets), kept by offset.
    struct Piece {
        const uint8_t* external;  // null: `offset` into `owned`
        size_t offset;
        size_t size;
    };
    struct Chunk {
        explicit Chunk(UnitForm how) : form(how) {}
        UnitForm form;
        std::vector<Piece> pieces;
        std::vector<uint8_t> owned;
        size_t bytes = 0;  // start codes and units
        bool Empty() const { return pieces.empty(); }
        void Clear() {
            pieces.clear();
            owned.clear();
            bytes = 0;
        }
        void AppendUnitPrefix(size_t size);
        void AppendUnit(const uint8_t* unit, size_t size);
        void AppendOwnedUnit(const uint8_t* unit, size_t size);
        void AppendChunk(const Chunk& other);
        void Pin();
        // Its pieces as spans, into `spans` (whose room is kept from picture to picture).
        void SpansInto(std::vector<Span>& spans) const;
    };

    enum class Role { Damaged, ParameterSet, Slice, BeginsUnit, Trailing };
    bool AddUnit(const uint8_t* unit, size_t size);
    void OpenNext(const uint8_t* unit, size_t size);
    void DropOversized();
    Role Classify(const uint8_t* unit, size_t size, bool& randomAccessSkipped) const;
    bool AddSlice(const uint8_t* unit, size_t size, const SliceHeader& slice);
    bool IsSecondField(const SliceHeader& slice) const;
    void StartChunk(const SliceHeader& slice);
    // The picture being built, and the units waiting to open the next, start again empty.
    void ResetCurrent();
    void ResetPending();
    void TakePending();
    bool Complete();

    Codec m_codec;
    ParameterSetStore m_sets;

    std::vector<Span> m_completedSpans;  // m_completed's pieces, made as it is completed
    Chunk m_current;  // the chunk being built
    bool m_currentHasPicture = false;
    bool m_currentKeyframe = false;
    int m_fieldsInCurrent = 0;  // 1 while a first field waits for its pair
    SliceHeader m_lastSlice;
    uint32_t m_currentWidth = 0, m_currentHeight = 0;
    // Units after a picture that open the next one (delimiter, SEI, parameter
    // sets): they join the next chunk, unless the next slice is the second
    // field of the current picture, which they then precede in this chunk.
    Chunk m_pending;

    // Before the first keyframe: the latest parameter set of each kind and id.
    bool m_seenKeyframe = false;
    bool m_skippingLeading = false;  // H.265: RASL pictures of the first CRA / BLA
    std::map<ParameterSetKey, std::vector<uint8_t>> m_carried;
    ParameterSetKeys m_currentSets, m_pendingSets;  // the parameter sets each holds

    // Timestamps of the chunk being built, of the pending units, of the
    // completed chunk, and of a stamped unit that was dropped.
    PesTimestamps m_currentTime, m_pendingTime, m_completedTime, m_unplacedTime;
    enum class Placed { Dropped, Current, Pending };
    Placed m_placed = Placed::Dropped;  // where the last unit went
    bool m_beginsAccessUnit = false;    // the last unit was the first of an access unit

    Chunk m_completed;
    bool m_completedKeyframe = false;
    OrderCounter m_order{m_codec};
    OrderCount m_currentOrder;
    OrderCount m_completedOrder;
    uint64_t m_dropped = 0;
    uint64_t m_droppedLeading = 0;
    uint32_t m_maxWidth = 0, m_maxHeight = 0;
};
