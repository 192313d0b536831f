// What the container probe asks of the bytes when they may be a bare stream
// (or a recorder's framing around one). The answers need the codecs'
// knowledge, which this folder does not have: the pipeline gives a reader
// that asks video/.
#pragma once

#include <cstddef>
#include <cstdint>

class BareStreamReader {
public:
    virtual ~BareStreamReader() = default;
    // Bytes that units with a valid header explain, read as a bare stream; 0: none.
    virtual size_t Explains(const uint8_t* data, size_t size) = 0;
    // Whether a unit (after its start code) may open a picture.
    virtual bool MayOpenPicture(const uint8_t* unit, size_t size) = 0;
    // Whether a unit, by its first header byte, begins an access unit:
    // a delimiter, or (in a stream without them) the first parameter set.
    virtual bool IsDelimiter(uint8_t header) = 0;
    virtual bool IsFirstParameterSet(uint8_t header) = 0;
};
