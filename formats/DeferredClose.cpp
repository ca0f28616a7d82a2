#include "formats/DeferredClose.h"

#include <unistd.h>

#include <system_error>

namespace {

// The closing threads still running. The process waits for them as it ends, so that
// nothing runs while its globals are destroyed; a forked child, which has none of
// them, does not.
class CRunningClosers {
public:
    void Begin() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nRunning;
        m_owner = ::getpid();
    }
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_nRunning == 0) m_ended.notify_all();
    }
    ~CRunningClosers() {
        if (m_owner != ::getpid()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait(lock, [this] { return m_nRunning == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    int m_nRunning = 0;
    pid_t m_owner = 0;
};

CRunningClosers& RunningClosers() {
    static CRunningClosers running;
    return running;
}

}  // namespace

CDeferredClose::CDeferredClose(size_t maxHeld) : m_state(std::make_shared<CState>()) {
    m_state->maxHeld = maxHeld;
}

CDeferredClose::~CDeferredClose() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->ownerGone = true;
    }
    m_state->wake.notify_one();
}

void CDeferredClose::Add(os::CScopedFd fd, uint64_t bytes) {
    if (!fd.IsOpen()) return;
    CState& s = *m_state;
    bool start = false;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.room.wait(lock, [&s] { return s.held.size() + s.closing < s.maxHeld; });
        s.held.emplace_back(fd.Release(), bytes);
        s.heldBytes += bytes;
        start = !s.running;
        s.running = true;
    }
    if (!start) {
        s.wake.notify_one();
        return;
    }
    RunningClosers().Begin();
    try {
        std::thread(Run, m_state).detach();
        return;
    } catch (const std::system_error&) {
        RunningClosers().End();
    }
    // No thread could be made: closed here and now, as without holding.
    std::vector<std::pair<int, uint64_t>> held;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        held.swap(s.held);
        s.heldBytes = 0;
        s.running = false;
    }
    for (const auto& entry : held) ::close(entry.first);
    s.room.notify_all();
}

void CDeferredClose::Flush() {
    CState& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.room.wait(lock, [&s] { return s.held.empty() && s.closing == 0; });
}

uint64_t CDeferredClose::HeldBytes() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->heldBytes;
}

// Detached: nothing waits for it but Flush, and a process that ends meanwhile has its
// descriptors closed by the kernel all the same.
void CDeferredClose::Run(std::shared_ptr<CState> state) {
    CState& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    std::vector<std::pair<int, uint64_t>> closing;
    for (;;) {
        s.wake.wait(lock, [&s] { return !s.held.empty() || s.ownerGone; });
        if (s.held.empty()) {
            s.running = false;
            lock.unlock();
            RunningClosers().End();
            return;
        }
        closing.swap(s.held);
        s.closing = closing.size();
        lock.unlock();
        for (const auto& [fd, bytes] : closing) {
            ::close(fd);
            lock.lock();
            --s.closing;
            s.heldBytes -= bytes;
            lock.unlock();
            s.room.notify_all();
        }
        closing.clear();
        lock.lock();
    }
}
