#include "tools/pack/Interrupt.h"

namespace pack {
namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> g_bInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int) {
    g_bInterrupted.store(true);
}

}  // namespace

CInterruptGuard::CInterruptGuard() {
    g_bInterrupted = false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The handler is reset after its first call: a second signal ends the process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &m_previousInt);
    sigaction(SIGTERM, &action, &m_previousTerm);
}

CInterruptGuard::~CInterruptGuard() {
    sigaction(SIGINT, &m_previousInt, nullptr);
    sigaction(SIGTERM, &m_previousTerm, nullptr);
}

const std::atomic<bool>& CInterruptGuard::Flag() {
    return g_bInterrupted;
}

}  // namespace pack
