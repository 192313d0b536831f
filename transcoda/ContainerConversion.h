// Converting a program or transport stream: pictures and sound from the
// ContainerReader, pictures timed by the container's timestamps (a gap left
// by the recorder filled with empty chunks), sound aligned with the first
// picture and interleaved with the pictures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "transcoda/Files.h"
#include "transcoda/Recording.h"

// Learns the video format, the frame rate (from the timestamps of the first
// pictures, and whether they run in decoding order) and the sound's format from the first bytes of a recording
// (`size` of them, the whole file when `whole`). False without pictures.
bool ProbeContainer(const uint8_t* data, size_t size, bool whole, RecordingFormat& format);

// Reads the recording a block at a time: bytes read, 0 at the end, -1 on failure.
using BlockReader = std::function<int64_t(uint8_t* buffer, size_t size)>;

// `total` is the recording's size, for the percentage.
bool ConvertContainer(const BlockReader& read, uint64_t total, OutputFile& file, const RecordingFormat& format,
                      uint64_t riffLimit, std::atomic<int32_t>* percent, const std::atomic<bool>* stop);
