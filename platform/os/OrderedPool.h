#pragma once
// Runs jobs 0, 1, 2, ... on a few threads, ahead of the one thread that takes their
// results, and hands the results back in job order. At most a window of jobs (a number
// per thread) is started and not yet taken, so memory stays small however many jobs
// there are. With one thread or none (or when no thread can be created) nothing runs
// ahead: Take runs the next job itself, on the caller's thread.
//
// The jobs get a flag that is set once the pool is being destroyed; a long job looks
// at it and returns early, so that the destructor, which waits for running jobs,
// does not wait for them to finish their work.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace os {

// The scheduling, apart from the results' type.
class COrderedPoolCore {
public:
    using Run = std::function<void(size_t job, size_t slot, const std::atomic<bool>& cancelled)>;

    // Jobs started ahead of the one taken, per thread. Many: jobs differ in length (a
    // large file among small ones), and a short window fills behind one long job, so
    // that the other threads wait for it instead of running on. A result is small;
    // only running jobs hold anything else.
    static constexpr size_t kAheadPerThread = 64;

    COrderedPoolCore(size_t jobs, unsigned threads, Run run,
                     size_t aheadPerThread = kAheadPerThread);
    ~COrderedPoolCore();
    COrderedPoolCore(const COrderedPoolCore&) = delete;
    COrderedPoolCore& operator=(const COrderedPoolCore&) = delete;

    // How many results can be held at once: the slots a run writes to.
    static size_t Window(size_t jobs, unsigned threads, size_t aheadPerThread = kAheadPerThread);
    // Waits until the next job has run (or runs it here) and returns its slot. Only
    // while jobs remain.
    size_t Wait();
    // The slot returned by Wait is read: a further job may run into it.
    void Release();

private:
    void Work();

    const size_t m_nJobs;
    const size_t m_nWindow;
    const unsigned m_nThreadsAsked;
    Run m_run;
    std::mutex m_mutex;
    std::condition_variable m_space;  // workers wait for a job they may start
    std::condition_variable m_done;   // the taker waits for its job
    std::vector<bool> m_slotDone;     // guarded by m_mutex
    size_t m_nStarted = 0;            // guarded by m_mutex
    size_t m_nTaken = 0;              // guarded by m_mutex
    std::atomic<bool> m_bCancelled{false};
    std::vector<std::thread> m_threads;
};

template <class Result>
class COrderedPool {
public:
    using Work = std::function<Result(size_t job, const std::atomic<bool>& cancelled)>;

    // `aheadPerThread`: the window, per thread (see kAheadPerThread).
    COrderedPool(size_t jobs, unsigned threads, Work work,
                 size_t aheadPerThread = COrderedPoolCore::kAheadPerThread)
        : m_work(std::move(work)),
          m_results(COrderedPoolCore::Window(jobs, threads, aheadPerThread)),
          m_core(
              jobs, threads,
              [this](size_t job, size_t slot, const std::atomic<bool>& cancelled) {
                  m_results[slot] = m_work(job, cancelled);
              },
              aheadPerThread) {}

    // The result of the next job, in job order. Only while jobs remain.
    Result Take() {
        size_t slot = m_core.Wait();
        Result result = std::move(m_results[slot]);
        m_core.Release();
        return result;
    }

private:
    Work m_work;
    std::vector<Result> m_results;
    COrderedPoolCore m_core;  // last: its threads stop before the results go
};

}  // namespace os
