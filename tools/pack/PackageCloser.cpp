/*
 * Runs a queue of finished files through one worker thread, which the first Close starts. Close
 * adds jobs, Run takes them in order and passes them to Finish, and the destructor lets the queue
 * run empty before it joins the thread. The mutex guards the queue, the busy and quit flags and
 * the error text.
 */
#include "tools/pack/PackageCloser.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace pack {

CPackageCloser::~CPackageCloser() {
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void CPackageCloser::Close(os::CScopedFd fd, std::string temp, std::string final) {
    CJob job{std::move(fd), std::move(temp), std::move(final)};
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            // If the thread cannot be started, m_thread stays unjoinable and the job is finished
            // below by the caller; the next Close tries again.
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
            }
        }
        if (m_thread.joinable()) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    Finish(job);
}

bool CPackageCloser::Wait(std::string& error) {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: Run removes a job before working on it, and m_bBusy covers
    // that time.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_bBusy; });
    if (!m_bFailed) return true;
    error = m_strError;
    return false;
}

void CPackageCloser::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_bQuit; });
        if (m_jobs.empty()) return;  // asked to quit, with nothing left
        CJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_bBusy = true;
        // Finish takes the mutex itself to record a failure, so holding it here would deadlock; it
        // would also block Close during the flush.
        lock.unlock();
        Finish(job);
        lock.lock();
        m_bBusy = false;
        if (m_jobs.empty()) m_idle.notify_all();
    }
}

void CPackageCloser::Finish(CJob& job) {
    // On disk before the name says the package is complete; after a failure nothing
    // more is renamed.
    const char* failedPath = nullptr;
    int rc = ::fsync(job.m_fd.Get());
    // Saved at once, because closing the file may change errno.
    int error = errno;
    if (job.m_fd.Close() != 0 && rc == 0) {
        rc = -1;
        error = errno;
    }
    if (rc != 0) {
        failedPath = job.m_strTemp.c_str();
    } else if (m_bFailed) {
        return;
    } else if (::rename(job.m_strTemp.c_str(), job.m_strFinal.c_str()) != 0) {
        error = errno;
        failedPath = job.m_strFinal.c_str();
    }
    if (!failedPath) return;
    std::lock_guard lock(m_mutex);
    if (!m_bFailed) m_strError = std::string(failedPath) + ": " + std::strerror(error);
    m_bFailed = true;
}

}  // namespace pack
