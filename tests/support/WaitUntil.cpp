/*
 * Polls a condition against a steady clock, so that changes of the system time do not alter the
 * wait.
 */
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <thread>

namespace testing_support {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so even a zero timeout checks once.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what;
    return false;
}

}  // namespace testing_support
