/*
 * Checks name resolution with good, empty and unresolvable hosts, and that a sleep shows on the
 * clock.
 */
#include "platform/os/HostLookup.h"

#include <gtest/gtest.h>

#include "platform/os/Clock.h"

namespace {

TEST(HostLookupTest, AddressesResolveAndBadNamesDoNot) {
    EXPECT_TRUE(os::ResolveHost("127.0.0.1"));
    EXPECT_TRUE(os::ResolveHost("localhost"));
    EXPECT_FALSE(os::ResolveHost(""));
    EXPECT_FALSE(os::ResolveHost("no-such-host.invalid"));
}

TEST(ClockTest, SleepAdvancesTheMonotonicClock) {
    uint32_t before = os::TimeGetTime();
    os::Sleep(20);
    // Unsigned subtraction stays right if the counter wraps between the reads.
    EXPECT_GE(static_cast<uint32_t>(os::TimeGetTime() - before), 20u);
}

}  // namespace
