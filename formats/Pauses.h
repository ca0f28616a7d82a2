#pragma once
// The pauses that the comparison and the extraction make so that the progress window
// keeps up: 100 ms before the comparison starts, 1 ms after each unpacked chunk and
// before each further part of a file. Benchmarks and tools that run without a window
// may set them to 0. Safe to change from any thread.

#include <cstdint>

void SetComparePause(uint32_t milliseconds);
uint32_t GetComparePause();
void SetExtractPause(uint32_t milliseconds);
uint32_t GetExtractPause();
