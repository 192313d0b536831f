// A bare H.264 / H.265 Annex-B stream as a source: the file is read straight
// into the splitter's buffer, so a picture's bytes travel to the AVI without
// being copied. No timestamps, no sound. A recorder's header before every
// picture (when the probe found one) is cut from the unit it ends, and the
// false units that its bytes make are dropped.
#pragma once

#include "transcoda/containers/PictureHeaders.h"
#include "transcoda/pipeline/RecordingSource.h"
#include "transcoda/video/AnnexB.h"

class BareStreamSource : public RecordingSource {
public:
    explicit BareStreamSource(const PictureHeaders& framing) : m_framing(framing) {}
    uint8_t* Reserve(size_t size) override { return m_splitter.Reserve(size); }
    void Commit(size_t size) override { m_splitter.Commit(size); }
    void Feed(const uint8_t* data, size_t size) override { m_splitter.Feed(data, size); }
    void Adopt(PooledBuffer& block, size_t size) override { m_splitter.Adopt(block, size); }
    void Finish() override { m_splitter.Finish(); }
    bool NextUnit(const uint8_t*& unit, size_t& size, PesTimestamps& time) override;
    bool Timed() const override { return false; }
    bool LearnsAsItReads() const override { return false; }

private:
    AnnexBSplitter m_splitter;
    PictureHeaders m_framing;
    uint64_t m_headerStart = 0, m_headerEnd = 0;  // the last recorder's header cut off
};
