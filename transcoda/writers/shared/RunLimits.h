// How long a stored run grows (an MP4 fragment, a Matroska cluster): a new
// one begins at the first keyframe after about a second, so that a player
// seeks to any second and memory holds little; one that holds
// kMostRunBytes ends before the next packet whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t kRunMilliseconds = 1000;
constexpr size_t kMostRunBytes = 8u << 20;

// A run's packets that lie next to each other are written at once up to
// about this much: the system copies writes of a few MB into its cache at
// twice the cost a byte of writes of a picture or two (measured on ext4).
constexpr size_t kMostWriteBytes = 256u << 10;
