// Tells from its first bytes what a recording is: an MPEG transport stream,
// an MPEG program stream, or a bare Annex-B stream, possibly behind a
// recorder's header of any length. A container counts only where its sync
// pattern repeats (at least four sync bytes at the packet stride, or a pack
// header followed by a packet that ends at the next start code), and each
// candidate is weighed by how much of the bytes it explains, so that a few
// sync bytes by chance never outweigh a bare stream that parses throughout.
// A recorder's own framing (FramingRow) is one more candidate: a known
// framing's frames chained from the first one explain what they cover; what
// reads as a bare stream may be a framing the learner finds, frames chained
// by their lengths from the first picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transcoda/containers/BareStreamReader.h"
#include "transcoda/containers/framings/FramingRow.h"
#include "transcoda/containers/PictureHeaders.h"

enum class Container { AnnexB, ProgramStream, TransportStream, RecorderFrames };

struct ContainerGuess {
    Container container = Container::AnnexB;
    size_t offset = 0;   // where the container's first packet begins
    size_t stride = 188;  // transport streams: 188, 192 with a 4-byte prefix, 204 with parity after
    PictureHeaders pictureHeaders;  // bare streams: a recorder's header before every picture
    FramingRow framing;             // a recorder's own framing, frame by frame
    int64_t camera = -1;      // where its frames say which camera took them: the one read (-1: the first frame's)
};

// How a framing is chosen: by the probe (known rows, then the learner), by
// the learner alone, not at all, or one known row by its name.
struct FramingChoice {
    enum class Mode { Probe, Learn, None, Named } mode = Mode::Probe;
    const FramingRow* named = nullptr;
};

// `bare` answers what needs a codec's knowledge.
// `whole`: the bytes are the whole file.
ContainerGuess GuessContainer(const uint8_t* data, size_t size, BareStreamReader& bare, const FramingChoice& choice = {},
                              bool whole = false);
