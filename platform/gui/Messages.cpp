#include "platform/gui/Messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/os/InitOrder.h"
#include "platform/os/Trace.h"

namespace gui {
namespace {

class CStderrBackend final : public IMessageBackend {
public:
    bool Post(HWND, UINT, WPARAM, LPARAM) override { return false; }
    LRESULT Send(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    int MessageBox(const std::string& text, const std::string& caption, UINT) override {
        if (caption.empty())
            std::fprintf(stderr, "%s\n", text.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
};

ORVIX_INIT_PLATFORM CStderrBackend g_stderrBackend;
std::atomic<IMessageBackend*> g_backend{&g_stderrBackend};

std::atomic<HWND> g_mainWnd{nullptr};
std::atomic<bool> g_mainWndEnded{false};

struct CAppTitle {
    std::mutex mutex;
    std::string text;
};

// Made at its first use and never destroyed: a box shown while other globals are
// still being built, or already being destroyed, finds it all the same.
CAppTitle& AppTitle() {
    static CAppTitle* const title = new CAppTitle;
    return *title;
}

thread_local const std::atomic<bool>* t_boxGate = nullptr;
thread_local unsigned t_boxCount = 0;

}  // namespace

IMessageBackend* SetMessageBackend(IMessageBackend* backend) {
    // The built-in backend is reported as null, so passing the result to a later call restores
    // whatever was installed, the default included.
    IMessageBackend* old = g_backend.exchange(backend ? backend : &g_stderrBackend);
    return old == &g_stderrBackend ? nullptr : old;
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_backend.load()->Post(wnd, msg, wParam, lParam);
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_backend.load()->Send(wnd, msg, wParam, lParam);
}

int AfxMessageBox(const std::string& text, UINT type) {
    if (t_boxGate && *t_boxGate) {
        os::OutputDebugString("Box not shown after a stop: " + text + "\n");
        return IDOK;
    }
    ++t_boxCount;
    return g_backend.load()->MessageBox(text, GetAppTitle(), type);
}

void SetThreadBoxGate(const std::atomic<bool>* stopped) { t_boxGate = stopped; }

CBoxGateLifted::CBoxGateLifted() : m_pGate(t_boxGate) { t_boxGate = nullptr; }
CBoxGateLifted::~CBoxGateLifted() { t_boxGate = m_pGate; }

unsigned ThreadBoxCount() { return t_boxCount; }

void SetMainWindow(HWND wnd) {
    g_mainWnd = wnd;
    // Setting a window clears the ended mark left by an earlier one.
    g_mainWndEnded = false;
}

HWND AfxGetMainWnd() { return g_mainWnd; }

void NoteMainWindowEnded() { g_mainWndEnded = true; }

bool HasMainWindowEnded() { return g_mainWndEnded; }

void SetAppTitle(const std::string& title) {
    CAppTitle& t = AppTitle();
    std::lock_guard lock(t.mutex);
    t.text = title;
}

std::string GetAppTitle() {
    CAppTitle& t = AppTitle();
    std::lock_guard lock(t.mutex);
    // The copy is made before the lock is released, so a concurrent SetAppTitle cannot change it
    // midway.
    return t.text;
}

}  // namespace gui
