#pragma once
// Clocks and pauses: monotonic milliseconds (the multimedia time and tick count the
// launcher seeds its random generator with and times its work by) and sleeping.

#include <cstdint>

namespace os {

// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32 like the desktop tick count.
uint32_t TimeGetTime();

void Sleep(uint32_t milliseconds);

}  // namespace os
