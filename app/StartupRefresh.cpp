#include "app/StartupRefresh.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "patch/UpdateManager.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/Messages.h"

CStartupRefresh::CStartupRefresh(gui::CKernel& kernel, CUpdateManager& manager)
    : m_kernel(kernel), m_manager(manager) {
    m_window.SetUpdateManager(&m_manager);  // its Cancel stops the refresh's transfers
}

CStartupRefresh::~CStartupRefresh() {
    Hide();
}

int CStartupRefresh::Run(const std::function<int()>& refresh) {
    std::atomic<bool> done{false};
    int result = 0;
    auto body = [&] {
        // Once the player has cancelled, nobody waits for the refresh's failures.
        gui::SetThreadBoxGate(&m_manager.m_bAbort);
        result = refresh();
        gui::SetThreadBoxGate(nullptr);
        done = true;
        m_kernel.Backend().Wake();
    };
    std::thread worker;
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        body();  // no thread to be had: the refresh blocks the start as it always did
    }
    gui::IWindowBackend& backend = m_kernel.Backend();
    const uint64_t showAt = backend.Now() + kShowAfterMs;
    bool windowFailed = false;
    while (!done) {
        m_kernel.PumpOnce();
        if (done) break;
        const bool due = backend.Now() >= showAt;
        // Shown after the delay, and again after Enter hid it: the wait is not over.
        if (due && !windowFailed && !m_manager.m_bAbort.load() && !m_window.IsCounted())
            windowFailed = !Show();
        if (m_kernel.HasPendingWork()) continue;
        backend.Wait(due ? m_kernel.NextTimerDue() : std::min(showAt, m_kernel.NextTimerDue()));
    }
    if (worker.joinable()) worker.join();
    Hide();
    return m_manager.m_bAbort.load() ? kCancelled : result;
}

CProgressDlg* CStartupRefresh::ShownWindow() {
    return m_window.GetSafeHwnd() && m_window.IsCounted() ? &m_window : nullptr;
}

bool CStartupRefresh::Show() {
    if (!m_window.GetSafeHwnd()) {
        if (!m_window.CreateWindowFor(nullptr)) return false;
        m_window.SetStatusText(kStatus);
        // Named after what it says, for the taskbar, and apart from the boxes.
        m_window.SetWindowText(kStatus);
    }
    m_window.SetPercent(0);
    m_window.SetForegroundWindow();
    return true;
}

void CStartupRefresh::Hide() {
    if (!m_window.GetSafeHwnd()) return;
    m_window.Close();  // uncounts it: the main window is the only dialog again
    m_window.DestroyWindow();
}
