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
        const bool first = m_pending.empty();
        m_pending.append(line);
        m_pending += '\n';
        wake = first || m_pending.size() >= kMaxPending / 2;
    }
    // Only the first line of a batch wakes the thread (and a batch that grows large):
    // a wake-up per line would cost more than the write it saves.
    if (wake) m_work.notify_one();
}

void CEventWriter::Run() {
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return !m_pending.empty() || m_bStop; });
        if (m_pending.empty()) return;  // stopped, and everything is out
        // The lines of a burst gather for a moment and go out in one write.
        m_work.wait_for(lock, kGather,
                        [&] { return m_bStop || m_pending.size() >= kMaxPending / 2; });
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
