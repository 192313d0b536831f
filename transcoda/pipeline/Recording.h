// What the probe learns of a recording before it is converted: its
// container, its pictures and its sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transcoda/containers/ContainerProbe.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/video/ParameterSets.h"

struct RecordingFormat {
    ContainerGuess container;
    StreamFormat video;
    AudioFormat audio;  // not Present(): the AVI has no sound
    std::string soundWords;   // how the sound was told, when the container did not declare it
    std::string soundNotTaken;  // without sound: why a stream that may be sound was left out
    std::string rateWords;    // where the frame rate came from, when the recorder's clock overrules the stream
    uint64_t recordedAt = 0;  // the first picture's date and time (seconds since 1970), 0 when unknown
    int64_t wallClockMs = 0;  // the same to the millisecond from the recorder's wall clock, 0 when it has none
    // The first picture's presentation time (90 kHz), where the container stamps it.
    bool hasFirstPts = false;
    uint64_t firstPts = 0;
    uint64_t firstDts = 0;  // and its decoding time (its presentation time where none is given)
    // The first sound frame's presentation time, where it is stamped: an
    // encoder's priming may start the sound a frame before the pictures.
    bool hasFirstSoundPts = false;
    uint64_t firstSoundPts = 0;
    // The pictures' decoding times (a PES stamped once is decoded when shown)
    // advance from each picture to the next in the probe's window: the clock
    // places pictures by them, so that pictures left out go where the
    // decoding times jump (after the reordered pictures shown before a gap).
    // False where a recorder repeats them: the presentation times are used.
    bool decodingTimesAdvance = false;
    // The cameras a recorder's framing numbers in the probe's window, in the
    // order their first frames came; `container.camera` says which is read.
    std::vector<uint64_t> cameras;
};
