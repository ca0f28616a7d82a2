#pragma once
// The server list refresh at start-up, run on a thread of its own while the UI thread
// goes on pumping: when it takes longer than half a second, a small window with the
// progress dialog's face says that the launcher is connecting to the publisher. Its
// Cancel (Escape, its Cancel command, the window manager's close) stops the refresh and
// the launcher ends. Boxes the refresh shows reach the UI thread as every worker's do.

#include <cstdint>
#include <functional>

#include "ui/ProgressDlg.h"

namespace gui {
class CKernel;
}
class CUpdateManager;

class CStartupRefresh {
public:
    // The text the window shows.
    static constexpr const char* kStatus = "Connecting to the publisher...";
    // How long the refresh runs before the window shows.
    static constexpr uint64_t kShowAfterMs = 500;
    // What Run answers when the player cancelled.
    static constexpr int kCancelled = -1;

    // `manager`'s stop ends the refresh's transfers; its downloaders serve the refresh.
    CStartupRefresh(gui::CKernel& kernel, CUpdateManager& manager);
    ~CStartupRefresh();
    CStartupRefresh(const CStartupRefresh&) = delete;
    CStartupRefresh& operator=(const CStartupRefresh&) = delete;

    // UI thread: runs `refresh` on its own thread and returns its result, or kCancelled.
    int Run(const std::function<int()>& refresh);

    // The window while it shows (a second launcher raises it); null otherwise.
    CProgressDlg* ShownWindow();

private:
    bool Show();  // false when the window cannot be made
    void Hide();

    gui::CKernel& m_kernel;
    CUpdateManager& m_manager;
    CProgressDlg m_window;
};
