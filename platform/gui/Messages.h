#pragma once
// What the engine needs of the window kernel: window handles, the message numbers it
// uses, posting and sending, and the message box. The calls go to the installed
// backend: the window kernel in the launcher, a recording backend in tests.

#include <atomic>
#include <cstdint>
#include <string>

namespace gui {

struct CWndHandle;             // opaque: the kernel's window
using HWND = CWndHandle*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_ACTIVATE_INSTANCE = WM_USER + 12;  // 0x40C
inline constexpr UINT WM_UPDATE_PROGRESS = WM_USER + 100;  // 0x464: wParam done, lParam total

inline constexpr int IDOK = 1;
inline constexpr UINT MB_OK = 0x0;

class IMessageBackend {
public:
    virtual ~IMessageBackend() = default;
    // Queues the message for the window's thread; false when it cannot be queued.
    virtual bool Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Delivers the message on the window's thread and waits for the result.
    virtual LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // A modal box with `text`, an OK button and `caption`; returns the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
};

// Installs `backend` (not owned) and returns the previous one; null restores the
// default, which drops messages and writes boxes to stderr.
IMessageBackend* SetMessageBackend(IMessageBackend* backend);

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The application's message box: the text, an OK button, the application's title.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// From now on, boxes asked for on the calling thread while `*stopped` is set are not
// shown: AfxMessageBox traces their text and returns IDOK at once. A job that was
// stopped thus ends without boxes that nobody waits for. Null removes the gate.
void SetThreadBoxGate(const std::atomic<bool>* stopped);

// Lifts the calling thread's gate while it lives: for the one box that a job decided to
// show before anything stopped it, and that what happens next must not swallow.
class CBoxGateLifted {
public:
    CBoxGateLifted();
    ~CBoxGateLifted();
    CBoxGateLifted(const CBoxGateLifted&) = delete;
    CBoxGateLifted& operator=(const CBoxGateLifted&) = delete;

private:
    const std::atomic<bool>* m_pGate;
};

// How many boxes the calling thread has shown so far. A caller compares two readings to
// tell whether a step that failed has already told the player why.
unsigned ThreadBoxCount();

// The application's main window (null until the application sets it): install
// completion sends it WM_CLOSE.
void SetMainWindow(HWND wnd);
HWND AfxGetMainWnd();

// The main window's dialog was ended (its loop may still be unwinding): work that the
// user interface would start now is not started. Any thread.
void NoteMainWindowEnded();
bool HasMainWindowEnded();

// The caption of every AfxMessageBox: the application sets it at start (empty until
// then). Callable from any thread, also while globals are built or destroyed.
void SetAppTitle(const std::string& title);
std::string GetAppTitle();

}  // namespace gui
