#include "platform/os/OrderedPool.h"

#include <algorithm>
#include <system_error>

namespace os {

namespace {

constexpr size_t kBatch = 16;

}  // namespace

size_t COrderedPoolCore::Window(size_t jobs, unsigned threads, size_t aheadPerThread) {
    if (threads <= 1 || jobs <= 1) return 1;
    return std::min(jobs, static_cast<size_t>(threads) * std::max<size_t>(aheadPerThread, 1));
}

COrderedPoolCore::COrderedPoolCore(size_t jobs, unsigned threads, Run run, size_t aheadPerThread)
    : m_nJobs(jobs),
      m_nWindow(Window(jobs, threads, aheadPerThread)),
      m_nThreadsAsked(std::max(threads, 1u)),
      m_run(std::move(run)),
      m_slotDone(m_nWindow, false) {
    if (m_nWindow <= 1) return;
    unsigned count = static_cast<unsigned>(std::min<size_t>(threads, jobs));
    for (unsigned i = 0; i < count; ++i) {
        // Fewer threads than asked (none at all) still do every job; the taker runs
        // them itself when there is no thread.
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

COrderedPoolCore::~COrderedPoolCore() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_bCancelled = true;
    }
    m_space.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void COrderedPoolCore::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_space.wait(lock, [this] {
            return m_bCancelled || m_nStarted == m_nJobs || m_nStarted < m_nTaken + m_nWindow;
        });
        if (m_bCancelled || m_nStarted == m_nJobs) return;
        // A few jobs at a time while many are left: jobs as short as a stat would
        // otherwise spend their time on this lock. Towards the end one at a time, so
        // that no thread is left with several long jobs while the others have none.
        const size_t space = m_nTaken + m_nWindow - m_nStarted;
        const size_t left = m_nJobs - m_nStarted;
        const size_t batch =
            std::min({kBatch, space, std::max<size_t>(left / (m_nThreadsAsked * 4), 1)});
        const size_t first = m_nStarted;
        m_nStarted += batch;
        lock.unlock();
        for (size_t job = first; job < first + batch && !m_bCancelled; ++job)
            m_run(job, job % m_nWindow, m_bCancelled);
        lock.lock();
        for (size_t job = first; job < first + batch; ++job) m_slotDone[job % m_nWindow] = true;
        // Only the jobs the taker waits for wake it.
        if (m_nTaken >= first && m_nTaken < first + batch) m_done.notify_one();
    }
}

size_t COrderedPoolCore::Wait() {
    if (m_threads.empty()) {
        m_run(m_nTaken, 0, m_bCancelled);
        return 0;
    }
    std::unique_lock lock(m_mutex);
    const size_t slot = m_nTaken % m_nWindow;
    m_done.wait(lock, [&] { return m_slotDone[slot]; });
    return slot;
}

void COrderedPoolCore::Release() {
    if (m_threads.empty()) {
        ++m_nTaken;
        return;
    }
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        m_slotDone[m_nTaken % m_nWindow] = false;
        ++m_nTaken;
        // Workers that found the window full are woken once half of it is free, not
        // for every slot: with jobs as short as a stat, a wake per job costs more than
        // the jobs.
        wake = m_nStarted - m_nTaken <= m_nWindow / 2;
    }
    if (wake) m_space.notify_all();
}

}  // namespace os
