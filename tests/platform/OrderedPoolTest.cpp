#include "platform/os/OrderedPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace {

using os::COrderedPool;
using os::COrderedPoolCore;
using testing_support::WaitUntil;
using namespace std::chrono_literals;

struct CJobRecord {
    size_t job;
    std::thread::id thread;
};

// Jobs that end in a scrambled order still come back in job order, and none starts
// more than the window ahead of the last one taken.
TEST(OrderedPoolTest, ResultsComeInJobOrderAndStayWithinTheWindow) {
    for (unsigned threads : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // Several windows' worth of jobs, so that the window is what bounds them.
        constexpr size_t kJobs = 3 * 5 * COrderedPoolCore::kAheadPerThread;
        const size_t window = COrderedPoolCore::Window(kJobs, threads);
        EXPECT_EQ(window, threads <= 1 ? 1u : threads * COrderedPoolCore::kAheadPerThread);
        std::atomic<size_t> taken{0};
        std::atomic<bool> beyondWindow{false};
        COrderedPool<CJobRecord> pool(kJobs, threads, [&](size_t job, const std::atomic<bool>&) {
            // `taken` is counted just after the pool let a further job start.
            if (job > taken + window) beyondWindow = true;
            // Later jobs often end first.
            std::this_thread::sleep_for(std::chrono::microseconds((job * 7919) % 300));
            return CJobRecord{job, std::this_thread::get_id()};
        });
        for (size_t i = 0; i < kJobs; ++i) {
            CJobRecord r = pool.Take();
            ASSERT_EQ(r.job, i);
            // Without threads of its own the pool runs each job as it is taken.
            if (threads <= 1) {
                ASSERT_EQ(r.thread, std::this_thread::get_id());
            }
            ++taken;
        }
        EXPECT_FALSE(beyondWindow);
    }
}

// Nothing is taken: the threads fill the window and then wait, until half of it is
// free again.
TEST(OrderedPoolTest, ThreadsWaitOnceTheWindowIsFull) {
    std::atomic<size_t> started{0};
    COrderedPool<int> pool(1000, 3, [&](size_t, const std::atomic<bool>&) {
        ++started;
        return 0;
    });
    const size_t window = COrderedPoolCore::Window(1000, 3);
    ASSERT_TRUE(WaitUntil([&] { return started == window; }, 10s, "a full window"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(started, window);
    for (size_t i = 0; i < window / 2; ++i) pool.Take();
    ASSERT_TRUE(WaitUntil([&] { return started == window + window / 2; }, 10s,
                          "the freed half of the window filled"));
}

// A pool that goes away while its jobs run tells them, waits for them, and starts no
// other job: a job that would run for ever ends.
TEST(OrderedPoolTest, DestroyingThePoolEndsRunningJobsAndStartsNoMore) {
    std::atomic<size_t> started{0}, ended{0};
    {
        COrderedPool<int> pool(100, 4, [&](size_t, const std::atomic<bool>& cancelled) {
            ++started;
            while (!cancelled) std::this_thread::sleep_for(1ms);
            ++ended;
            return 0;
        });
        ASSERT_TRUE(WaitUntil([&] { return started == 4; }, 10s, "four running jobs"));
    }
    EXPECT_EQ(started, 4u);
    EXPECT_EQ(ended, 4u);
}

}  // namespace
