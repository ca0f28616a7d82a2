#include "formats/BackgroundSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

CBackgroundSync::~CBackgroundSync() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void CBackgroundSync::Request(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_fd.IsOpen()) {
            // Its own descriptor: the caller's may be closed while a sync runs on it.
            m_fd.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            if (!m_fd.IsOpen()) return;
            m_nDevice = static_cast<uint64_t>(st.st_dev);
        }
        if (static_cast<uint64_t>(st.st_dev) != m_nDevice) return;
        if (!m_thread.joinable()) {
            // Without a thread the caller's own sync does all the work, as it can.
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return;
            }
        }
        m_bRequested = true;
    }
    m_wake.notify_one();
}

void CBackgroundSync::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bRequested || m_bStop; });
        if (m_bStop) return;
        m_bRequested = false;
        const int fd = m_fd.Get();
        lock.unlock();
        (void)::syncfs(fd);
        lock.lock();
    }
}
