// Reading on past a run of zeros that a recording's source passes over
// unseen (a ZeroPasser's work, for each program that reads a file).
#pragma once

#include <atomic>
#include <cstdint>

#include "transcoda/io/Files.h"

// `read`: the bytes of `input` read so far, which end inside a run of
// zeros. Moves the reading on to a little before the run's end (where a
// frame's header may begin among the zeros) and `read` with it; gives the
// bytes passed over, 0 where none.
uint64_t PassZeros(InputFile& input, uint64_t& read, const std::atomic<bool>* stop);
