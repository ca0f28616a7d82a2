#pragma once
// Ctrl-C and SIGTERM during long work: the first one sets a flag that the work polls,
// so it can stop and remove what it wrote; a second one ends the process at once.
// Installed for the guard's lifetime.

#include <atomic>
#include <csignal>

namespace pack {

class CInterruptGuard {
public:
    CInterruptGuard();
    ~CInterruptGuard();
    CInterruptGuard(const CInterruptGuard&) = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;

    static const std::atomic<bool>& Flag();

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

}  // namespace pack
