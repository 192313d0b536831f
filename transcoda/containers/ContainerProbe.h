// Tells from its first bytes what a recording is: an MPEG transport stream,
// an MPEG program stream, or (when neither shows) a bare Annex-B stream,
// possibly behind a recorder's header of any length. A container counts only
// where its sync pattern repeats: several sync bytes at the packet stride, or
// a pack header followed by a packet that ends at the next start code.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Container { AnnexB, ProgramStream, TransportStream };

struct ContainerGuess {
    Container container = Container::AnnexB;
    size_t offset = 0;   // where the container's first packet begins
    size_t stride = 188;  // transport streams: 188, or 192 with a 4-byte prefix
};

ContainerGuess GuessContainer(const uint8_t* data, size_t size);
