// The search for the start-code prefix 00 00 01 that begins an Annex-B
// unit and an MPEG system packet alike: every stage that walks such bytes
// uses this one (the fastest part of reading a bare stream).
#pragma once

#include <cstddef>
#include <cstdint>

// Finds the next 00 00 01 at or after `from`; returns its position or `size`.
// Compares sixteen positions at a time where the processor has SSE2, and
// thirty-two where it has AVX2 (chosen when the program runs).
size_t FindStartCode(const uint8_t* data, size_t from, size_t size);
