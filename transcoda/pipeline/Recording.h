// What the probe learns of a recording before it is converted: its
// container, its pictures and its sound.
#pragma once

#include "transcoda/containers/ContainerProbe.h"
#include "transcoda/formats/AudioFormat.h"
#include "transcoda/video/ParameterSets.h"

struct RecordingFormat {
    ContainerGuess container;
    StreamFormat video;
    AudioFormat audio;  // not Present(): the AVI has no sound
};
