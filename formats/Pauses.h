#pragma once
// The pause that the comparison makes so that the progress window keeps up: 100 ms
// before it starts. Benchmarks and tools that run without a window may set it to 0.
// Safe to change from any thread.

#include <cstdint>

void SetComparePause(uint32_t milliseconds);
uint32_t GetComparePause();
