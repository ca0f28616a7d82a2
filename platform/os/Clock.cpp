/*
 * Millisecond time from the monotonic clock, and a pause of the calling thread.
 */
#include "platform/os/Clock.h"

#include <chrono>
#include <thread>
#include <time.h>

namespace os {

uint32_t TimeGetTime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Unsigned subtraction survives the wrap: 5 - 0xFFFFFFFB is 10.
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace os
