// How long a stored run grows (an MP4 fragment, a Matroska cluster): a new
// one begins at the first keyframe after about a second, so that a player
// seeks to any second and memory holds little; one that holds
// kMostRunBytes ends before the next packet whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t kRunMilliseconds = 1000;
constexpr size_t kMostRunBytes = 8u << 20;
