#pragma once
// Closes finished package files on a thread of its own while the next package is
// written: each is flushed to disk, closed and only then given its final name. The
// flush of a package of tens of megabytes takes tens of milliseconds, during which the
// writer would otherwise hand on no chunk and the compressing workers would stand.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/ScopedFd.h"

namespace pack {

class CPackageCloser {
public:
    CPackageCloser() = default;
    // Finishes every package handed over.
    ~CPackageCloser();
    CPackageCloser(const CPackageCloser&) = delete;
    CPackageCloser& operator=(const CPackageCloser&) = delete;

    // A package written in full under the name `temp`, to be renamed to `final`. Done
    // before returning when no thread can be started.
    void Close(os::CScopedFd fd, std::string temp, std::string final);
    // Waits for every package handed over: false after a failure, with `error` set to
    // the first one ("path: reason"). Packages after a failure are still closed, but
    // keep their temporary names.
    bool Wait(std::string& error);
    // Whether a failure has been seen: a cheap look for the writer, to stop early.
    bool Failed() const { return m_bFailed.load(); }

private:
    struct CJob {
        os::CScopedFd m_fd;
        std::string m_strTemp;
        std::string m_strFinal;
    };
    void Run();
    void Finish(CJob& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;  // work for the thread, or the quit request
    std::condition_variable m_idle;  // the queue has run empty
    std::deque<CJob> m_jobs;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::atomic<bool> m_bFailed{false};
    std::string m_strError;  // under m_mutex
    std::thread m_thread;
};

}  // namespace pack
