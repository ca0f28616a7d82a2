// Arrays on pages of their own: they read as zero, hold what is written, and their
// pages are unmapped as soon as the array goes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/os/AddressSanitizer.h"
#include "platform/os/MappedAllocator.h"

namespace {

TEST(MappedAllocatorTest, ArrayIsZeroHoldsItsValuesAndIsUnmappedWhenGone) {
    if (ORVIX_ADDRESS_SANITIZER) GTEST_SKIP() << "arrays come from the plain allocator";
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* start = nullptr;
    size_t bytes = 0;
    {
        // Three pages and a few bytes.
        std::vector<uint32_t, os::CMappedAllocator<uint32_t>> table(3 * page / 4 + 5);
        for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], 0u) << i;
        for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint32_t>(i * 7);
        for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], i * 7) << i;
        start = table.data();
        bytes = table.size() * sizeof(uint32_t);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % page, 0u);
        EXPECT_EQ(msync(start, bytes, MS_ASYNC), 0);
    }
    // msync fails with ENOMEM on a range that is not mapped.
    EXPECT_EQ(msync(start, bytes, MS_ASYNC), -1);
    EXPECT_EQ(errno, ENOMEM);
}

}  // namespace
