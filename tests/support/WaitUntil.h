#pragma once
// Waiting in a test for something another thread or process does: every wait has a
// deadline, and one that passes fails the test with what was awaited, instead of
// leaving the test to ctest's timeout.

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// Checks `done` every 20 ms until it holds (true) or `timeout` has passed; then the
// test fails with "timed out after N ms waiting for <what>" (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::string& what);

}  // namespace testing_support
