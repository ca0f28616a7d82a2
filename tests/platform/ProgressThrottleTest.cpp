// CProgressThrottle on a clock the test moves by hand.

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/ProgressThrottle.h"

namespace {

using os::CProgressThrottle;

// Values offered at given times, and the ones let through, a flush at the end included.
TEST(ProgressThrottleTest, LetsThroughOneChangeAnIntervalAndFlushesTheLast) {
    const struct {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> offered;  // (ms, value)
        std::vector<uint64_t> posted;
    } rows[] = {
        {"first at once, the rest once an interval has passed",
         {{1000, 0}, {1001, 10}, {1015, 20}, {1016, 30}, {1017, 40}, {1032, 50}},
         {0, 30, 50}},
        {"a held value comes at the end", {{5, 0}, {6, 10}, {7, 20}}, {0, 20}},
        {"the value posted last is not posted again", {{0, 7}, {100, 7}, {200, 7}}, {7}},
        {"a value back at the posted one drops the held one", {{0, 7}, {1, 8}, {2, 7}}, {7}},
        {"one value a block at a fast link's rate",
         {{0, 0},
          {0, 1},
          {3, 2},
          {6, 3},
          {9, 4},
          {12, 5},
          {15, 6},
          {18, 7},
          {21, 8},
          {24, 9},
          {27, 10},
          {30, 11},
          {33, 12},
          {36, 13}},
         {0, 7, 13}},
        {"the clock's zero is a time like any other",
         {{0, 1}, {16, 2}, {31, 3}, {32, 4}},
         {1, 2, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        uint64_t now = 0;
        CProgressThrottle throttle([&now] { return now; });
        std::vector<uint64_t> posted;
        for (const auto& [ms, value] : row.offered) {
            now = ms;
            if (throttle.Due(value)) posted.push_back(value);
        }
        uint64_t last = 0;
        if (throttle.Flush(last)) posted.push_back(last);
        EXPECT_EQ(posted, row.posted);
        EXPECT_FALSE(throttle.Flush(last));
    }
}

// A steady stream of changes at 1 ms apart for ten seconds: no more posts than one
// interval each, whatever the phase.
TEST(ProgressThrottleTest, RateIsOneAnIntervalAtMost) {
    uint64_t now = 123;
    CProgressThrottle throttle([&now] { return now; });
    std::vector<uint64_t> times;
    for (uint64_t value = 1; value <= 10000; ++value, ++now)
        if (throttle.Due(value)) times.push_back(now);
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], CProgressThrottle::kIntervalMs);
    // 10000 values over 9999 ms: one post at the start, then one every interval.
    EXPECT_EQ(times.size(), 9999 / CProgressThrottle::kIntervalMs + 1);
}

}  // namespace
