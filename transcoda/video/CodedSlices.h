// The coded slices of a picture as the pipeline frames it, for a digest of
// the pictures that no container changes: H.264 units of types 1-5, H.265
// of types 0-31, each as it stands in the stream (emulation-prevention bytes
// kept, the zero bytes after it, before the next start code, left out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcoda/formats/Spans.h"
#include "transcoda/formats/UnitForm.h"
#include "transcoda/formats/VideoFormat.h"
#include "transcoda/io/StartCodes.h"

class CodedSlices {
public:
    // Calls visit(unit, size) for each coded slice of the picture in `bytes`, in order.
    template <typename Visit>
    void ForEach(Codec codec, UnitForm form, const std::vector<Span>& bytes, Visit visit) {
        m_picture.clear();
        for (const Span& span : bytes) m_picture.insert(m_picture.end(), span.data, span.data + span.size);
        ForEachUnitInForm(m_picture.data(), m_picture.size(), form, [&](const uint8_t* unit, size_t size) {
            while (size > 1 && unit[size - 1] == 0) --size;
            if (IsSlice(codec, unit[0])) visit(unit, size);
        });
    }
    static bool IsSlice(Codec codec, uint8_t header);

private:
    std::vector<uint8_t> m_picture;  // the picture's bytes in one piece
};
