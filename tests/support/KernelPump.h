#pragma once
// Running a real kernel's loop in a test (GTK backend): round after round until a
// condition holds or the real time is up.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/gui/Kernel.h"

namespace testing_support {

// Runs `kernel`'s rounds until `done` holds (true) or `ms` real milliseconds pass (false).
inline bool PumpKernelUntil(gui::CKernel& kernel, const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        kernel.PumpOnce();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace testing_support
