#pragma once
// The window kernel: the table of windows, the message queue, timers, pointer and key
// routing, activation, painting into each top-level window's backing surface, modal
// loops and message boxes. One instance runs at a time, on the thread that built it
// (the UI thread); while it lives it is the message backend of PostMessage,
// SendMessage and AfxMessageBox.
//
// The queue: posts from any thread go under a lock, wake the loop, and the loop takes
// the whole queue and dispatches without the lock, first in first out. A SendMessage
// from another thread posts a call on the same queue and waits for its result, so it
// never overtakes what that thread posted before. From MainLoopEnded on, every pending
// and later cross-thread send answers 0 and every box IDOK at once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/WindowBackend.h"
#include "platform/gui/WindowRecord.h"

namespace gui {

class CKernel final : public IMessageBackend {
public:
    explicit CKernel(IWindowBackend& backend);
    ~CKernel() override;
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // The running kernel; null when none.
    static CKernel* Get();
    IWindowBackend& Backend() { return m_backend; }
    bool IsUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    // IMessageBackend: any thread.
    bool Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
    // Runs `work` on the UI thread and waits for it (directly when called there);
    // 0 without running it once the main loop has ended.
    LRESULT CallOnUiThread(std::function<LRESULT()> work);

    // The loop. PumpOnce is one round: native events, due timers, the whole queue,
    // then painting; it may be called from inside a handler.
    void PumpOnce();
    // Runs nested rounds until `*ended` is set, waiting while there is nothing to do.
    void RunLoop(const bool& ended);
    // A pump for the engine's wait for a stopping worker: one round on the UI thread.
    std::function<void()> WaitPump();
    void MainLoopEnded();
    bool HasMainLoopEnded() const;
    // Asks the innermost running loop to end; the headless backend uses it on a stall.
    void EndInnermostLoop();

    // Windows (UI thread).
    HWND Create(CWnd* handler, DWORD exStyle, const std::string& text, DWORD style,
                const RECT& rect, HWND parent, UINT id, WindowKind kind);
    bool Destroy(HWND wnd);
    CWindowRecord* Find(HWND wnd);
    void Rebind(HWND wnd, CWnd* handler);
    std::vector<HWND> TopLevelWindows() const { return m_zOrder; }  // bottom first

    RECT WindowRectOnScreen(HWND wnd);
    RECT ClientRectOnScreen(HWND wnd);
    bool SetWindowPos(HWND wnd, const RECT& rect, UINT flags);
    bool ShowWindow(HWND wnd, int cmd);
    bool EnableWindow(HWND wnd, bool enable);
    // The window's shape (window coordinates; copied, null removes it): pointer input
    // outside it passes through, and a top-level window shows only inside it.
    bool SetWindowRgn(HWND wnd, const cairo_region_t* region, bool redraw);
    bool IsEnabledForInput(HWND wnd);
    void Activate(HWND wnd, UINT how);
    HWND ActiveWindow() const { return m_active; }

    // The pointer's shape now, over the top-level window under it, until the next
    // pointer message restores the class cursor.
    void SetPointerCursor(LPARAM cursor);

    HWND SetCapture(HWND wnd);
    bool ReleaseCapture();
    HWND Capture() const { return m_capture; }

    bool SetTimer(HWND wnd, UINT_PTR id, uint32_t elapseMs);
    bool KillTimer(HWND wnd, UINT_PTR id);
    // Queues the ticks of every timer due by now; the earliest remaining due time.
    uint64_t FireDueTimers();
    // The earliest due time of a timer whose tick is not queued; kNoDeadline when none.
    uint64_t NextTimerDue() const;
    // Something is queued or taken but not yet delivered.
    bool HasPendingWork();
    cairo_surface_t* Surface(HWND top);

    // Painting.
    void Invalidate(HWND wnd, const RECT* clientRect, bool erase);
    void InvalidateNonClient(HWND wnd);
    void PaintPending();
    cairo_t* BeginPaint(HWND wnd, PAINTSTRUCT& ps);
    void EndPaint(HWND wnd, PAINTSTRUCT& ps);
    cairo_t* GetDrawContext(HWND wnd, bool nonClient);
    void ReleaseDrawContext(HWND wnd, cairo_t* cr);

    // The kernel's default processing of every message.
    LRESULT DefaultProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // From the backend, on the UI thread.
    enum class Pointer { Move, Down, Up };
    void InputPointer(Pointer kind, POINT screen, uint32_t time);
    // A key pressed in `top`; `shift` when Shift was held with it.
    void InputKey(HWND top, UINT vk, bool shift = false);
    // Whether Shift is held with the key being handled.
    bool ShiftDown() const { return m_shiftDown; }
    void InputCloseRequest(HWND top);
    void NativeMoved(HWND top, POINT topLeft);
    void NativeResizeRequest(HWND top, const RECT& proposed, int edge);
    void NativeDragEnded(HWND top);
    void NativeExposed(HWND top);
    void NativeScaleChanged(HWND top);
    void BoxClosed(uint64_t box, int result);

private:
    struct CCall;
    struct CQueued {
        HWND wnd = nullptr;
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        uint64_t timerGen = 0;  // WM_TIMER ticks: the timer's generation
        std::shared_ptr<CCall> call;
    };
    struct CTimer {
        uint32_t period = 0;
        uint64_t due = 0;
        uint64_t gen = 0;
        bool queued = false;
    };
    struct COpenBox {
        bool* closed = nullptr;  // UI-thread box: its loop's end flag
        int* result = nullptr;
        std::shared_ptr<CCall> call;  // worker box
    };

    LRESULT SendNow(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WaitForCall(const std::shared_ptr<CCall>& call);
    void Deliver(CQueued& item);
    void Enqueue(CQueued item);
    void DestroyTree(HWND wnd, std::vector<HWND>& order);
    RECT InTop(CWindowRecord& rec, HWND* top);  // window rect in its top-level's coordinates
    RECT ClientInTop(CWindowRecord& rec, HWND* top);
    RECT CalcClient(HWND wnd, const RECT& rect);
    CSurfacePtr MakeSurface(HWND top, const RECT& rect);
    bool InShape(CWindowRecord& rec, POINT screen);
    void ApplyRect(CWindowRecord& rec, const RECT& rect, bool sizeMessages);
    void SetShowState(CWindowRecord& rec, int cmd);
    void MinimizeOwned(HWND owner, bool minimize);
    HWND WindowFromPoint(POINT screen, HWND& top);
    LRESULT DefaultHitTest(CWindowRecord& rec, POINT screen);
    void DefaultNcCalcSize(CWindowRecord& rec, RECT* rect);
    LRESULT DefaultStatic(CWindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT DefaultSysCommand(CWindowRecord& rec, UINT cmd, LPARAM lParam);
    MINMAXINFO MinMaxInfo(HWND wnd);
    void PaintTree(HWND wnd, const CUpdateRegion& pass);
    void Reap();

    IWindowBackend& m_backend;
    IMessageBackend* m_previousBackend = nullptr;
    std::thread::id m_uiThread;

    std::mutex m_queueMutex;  // guards m_queue and m_ended
    std::deque<CQueued> m_queue;
    bool m_ended = false;
    std::deque<CQueued> m_ready;  // taken from the queue, not yet delivered (UI thread)

    std::map<HWND, std::unique_ptr<CWindowRecord>> m_windows;
    std::vector<HWND> m_zOrder;  // top-level windows, bottom first
    uintptr_t m_nextHandle = 0;
    std::vector<std::unique_ptr<CWnd>> m_graveyard;  // kernel objects of dead windows
    int m_depth = 0;  // dispatches on the stack

    std::map<std::pair<HWND, UINT_PTR>, CTimer> m_timers;
    uint64_t m_nextTimerGen = 0;

    std::vector<bool*> m_loops;  // end flags of the running loops, innermost last
    std::map<uint64_t, COpenBox> m_boxes;
    uint64_t m_nextBox = 0;

    HWND m_active = nullptr;
    HWND m_capture = nullptr;
    bool m_buttonDown = false;
    bool m_shiftDown = false;
    POINT m_lastPoint;
    uint32_t m_lastTime = 0;
    HWND m_lastDownWnd = nullptr;
    bool m_lastDownClient = false;
    POINT m_lastDownPoint;
    uint32_t m_lastDownTime = 0;
};

}  // namespace gui
