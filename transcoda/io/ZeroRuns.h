// Runs of zeros in a file: a recorder that makes its files at full size
// leaves what it did not fill zero, a gigabyte of it at times. Passing over
// such a run costs less than reading it: holes the system keeps no bytes for
// are skipped, and what is written is read by several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "transcoda/io/Files.h"

// The place of the first byte of `data` that is not zero, or `size`.
size_t FirstNonZero(const uint8_t* data, size_t size);
// Whether the `size` bytes at `data` are all zero.
bool AllZero(const uint8_t* data, size_t size);

// Where the run of zeros that begins at `from` ends: its first byte that is
// not zero, or the file's end. A read that fails ends the run where it
// failed, for the reader to meet the failure itself. `stop` (may be null)
// ends the sweep early, where it has come to. Where Read reads on from is
// left undefined: the caller seeks.
uint64_t ZerosEnd(const InputFile& file, uint64_t from, const std::atomic<bool>* stop);
