#include "tools/job/EventWriter.h"

#include "platform/os/WriteAll.h"

namespace job {

CEventWriter::CEventWriter(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}

CEventWriter::~CEventWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_work.notify_one();
    m_thread.join();
}

void CEventWriter::WriteLine(std::string_view line) {
    bool wake;
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_pending.size() < kMaxPending; });
        m_pending.append(line);
        m_pending += '\n';
        wake = m_bIdle;
    }
    // While the thread writes it finds the new lines by itself.
    if (wake) m_work.notify_one();
}

void CEventWriter::Run() {
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_bIdle = true;
        m_work.wait(lock, [&] { return !m_pending.empty() || m_bStop; });
        m_bIdle = false;
        if (m_pending.empty()) return;  // stopped, and everything is out
        batch.swap(m_pending);
        lock.unlock();
        m_room.notify_all();
        // As with the stream before, a failed write is not the job's failure.
        (void)os::WriteAll(m_fd, batch.data(), batch.size());
        batch.clear();
        lock.lock();
    }
}

}  // namespace job
