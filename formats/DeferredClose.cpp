#include "formats/DeferredClose.h"

#include <unistd.h>

#include <system_error>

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
    try {
        std::thread(Run, m_state).detach();
        return;
    } catch (const std::system_error&) {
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
