// Splits an H.264 / H.265 Annex-B byte stream into NAL units as it is read,
// a chunk at a time. Bytes before the first start code (a recorder's own
// header) are skipped. The splitter does not own the bytes it hands out: a
// unit is valid until the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include "transcoda/io/BufferPool.h"
#include "transcoda/io/StartCodes.h"

class AnnexBSplitter {
public:
    // Units larger than this are treated as damage and skipped.
    static constexpr size_t kMaxUnitSize = 8u << 20;
    // Growth past the largest unit, at least.
    static constexpr size_t kGrowthStep = 4u << 20;

    // Room for `size` more bytes at the end of the buffer, for the stream to
    // be read straight into; Commit then takes the bytes that arrived. Units
    // handed out before are no longer valid.
    uint8_t* Reserve(size_t size);
    void Commit(size_t size) { m_size += size; }
    // Appends bytes from elsewhere (Reserve, copy, Commit).
    void Feed(const uint8_t* data, size_t size);
    // Appends the first `size` bytes of `block`: where nothing is held, by
    // trading buffers with it (no copy), else as Feed does.
    void Adopt(PooledBuffer& block, size_t size);
    // Marks the end of the stream: the last unit becomes available.
    void Finish() { m_finished = true; }

    // Gives the next complete unit (without start code and trailing zero
    // bytes), or says that more input is needed or the stream has ended.
    enum class Split { Unit, NeedMore, Ended };
    Split Next(const uint8_t*& unit, size_t& size);

    // Bytes handed out or skipped so far.
    uint64_t Consumed() const { return m_dropped + m_start; }
    // Where the last unit handed out begins in the stream (after its start code).
    uint64_t UnitOffset() const { return m_unitOffset; }
    // Where its start code begins (the zero byte of a four-byte start code included).
    uint64_t StartCodeOffset() const { return m_startCodeOffset; }

private:
    void Compact();

    // Only the unfinished tail is ever moved: to the front, when room is needed.
    PooledBuffer m_buffer;
    size_t m_size = 0;
    size_t m_start = 0;        // first unexamined byte
    size_t m_unitStart = 0;    // start of the current unit's payload
    bool m_inUnit = false;     // a start code has been seen
    size_t m_scanFrom = 0;     // where the search for the next start code resumes
    bool m_finished = false;
    bool m_skipping = false;   // dropping an oversized unit up to the next start code
    uint64_t m_dropped = 0;    // bytes erased from the front of the buffer
    uint64_t m_unitOffset = 0;
    uint64_t m_startCodeOffset = 0;
    uint64_t m_nextStartCode = 0;  // of the unit being scanned
};
