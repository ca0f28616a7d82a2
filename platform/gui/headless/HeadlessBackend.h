#pragma once
// The window backend of the tests: no display, everything driven by the test on the
// UI thread.
//
// Real: the kernel's whole message, timer, input-routing and paint path, and the
// backing surfaces the windows paint into (readable through the kernel).
// Faked: the clock is virtual and moves only when the test advances it; the screen
// has the size it was given; pointer and keys are scripted by point; the window
// manager's moves and resizes follow the scripted pointer from the point where the
// kernel handed them over, and swallow the release as a real one does; message
// boxes, cursors and native-child calls are recorded, and boxes answered (OK at once,
// or held until the test answers them). A loop with nothing to do runs the next idle
// step the test queued; with none, it waits for a wake from another thread up to a
// watchdog time, then gives up the innermost loop and records a stall.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/WindowBackend.h"

namespace gui {

class CHeadlessBackend final : public IWindowBackend {
public:
    explicit CHeadlessBackend(SIZE screen = {1024, 768}) : m_screen(screen) {}

    struct Box {
        uint64_t id = 0;
        std::string text;
        std::string caption;
        bool modal = false;  // shown by the UI thread with a loop of its own
        bool open = true;
    };

    // The test's controls, on the UI thread.
    void Advance(uint64_t ms);  // moves the clock, firing each timer at its due time
    void PumpAll();             // kernel rounds until nothing is left to deliver
    void SkipClock(uint64_t ms) { m_now += ms; }  // time passing while the loop is busy
    // Pumps until `done` holds or `timeout` (real time) passes, for work from other threads.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void MoveTo(POINT screen);
    void Press(POINT screen);
    void Release(POINT screen);
    void Click(POINT screen);  // press and release, then pump
    void Key(HWND top, UINT vk, bool shift = false);
    void CloseRequest(HWND top);
    void OnIdle(std::function<void()> step);
    void SetWatchdog(std::chrono::milliseconds timeout) { m_watchdog = timeout; }
    bool Stalled() const { return m_stalled; }

    void HoldBoxes(bool hold) { m_holdBoxes = hold; }
    bool AnswerBox(int result);  // the oldest open box; false when none is open
    std::vector<Box> Boxes() const;
    size_t OpenBoxes() const;

    RECT NativeRect(HWND wnd) const;
    NativeShow NativeState(HWND wnd) const;
    LPARAM Cursor(HWND wnd) const;
    std::vector<std::string> Log() const;  // cursors, drags, native children, in order
    bool Dragging() const { return m_drag.wnd != nullptr; }
    // The scale factor every window reports (set before creating windows).
    void SetScale(int scale) { m_scale = scale; }
    // The window's shape as its rectangles (window coordinates); empty when it has none.
    std::vector<RECT> Shape(HWND wnd) const;

    // IWindowBackend.
    uint64_t Now() override { return m_now.load(); }
    void Pump() override {}
    void Wait(uint64_t deadline) override;
    void Wake() override;
    SIZE ScreenSize() override { return m_screen; }
    void CreateNative(HWND wnd, const RECT& rect, HWND owner) override;
    void DestroyNative(HWND wnd) override;
    void PlaceNative(HWND wnd, const RECT& rect) override;
    void ShowNative(HWND wnd, NativeShow show) override;
    void RaiseNative(HWND) override {}
    void SetTitle(HWND wnd, const std::string& text) override { m_natives[wnd].title = text; }
    std::string Title(HWND wnd) const;
    void Present(HWND, cairo_surface_t*, const RECT&) override { ++m_presents; }
    int ScaleFactor(HWND) override { return m_scale; }
    void SetShape(HWND wnd, const cairo_region_t* region) override;
    void EnableNative(HWND wnd, bool enabled) override;
    void BeginMoveDrag(HWND wnd, int button, POINT screen, uint32_t time) override;
    void BeginResizeDrag(HWND wnd, int edge, int button, POINT screen, uint32_t time) override;
    void SetCursor(HWND wnd, LPARAM cursor) override;
    void OpenBox(uint64_t box, const std::string& text, const std::string& caption, UINT type,
                 bool modal) override;
    void PlaceNativeChild(HWND child, HWND top, const RECT& rect, bool visible) override;
    void DestroyNativeChild(HWND child) override;

    int Presents() const { return m_presents; }

private:
    struct Native {
        RECT rect;
        NativeShow show = NativeShow::Hidden;
        HWND owner = nullptr;
        std::vector<RECT> shape;
        std::string title;
    };
    struct Drag {
        HWND wnd = nullptr;
        int edge = 0;  // 0 for a move
        POINT start;
        RECT startRect;
    };
    bool DragTo(POINT screen);

    SIZE m_screen;
    std::atomic<uint64_t> m_now{0};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_woken = false;
    std::chrono::milliseconds m_watchdog{5000};
    bool m_stalled = false;
    std::deque<std::function<void()>> m_idle;
    bool m_holdBoxes = false;
    std::vector<Box> m_boxes;
    std::map<HWND, Native> m_natives;
    std::map<HWND, LPARAM> m_cursors;
    std::vector<std::string> m_log;
    Drag m_drag;
    int m_presents = 0;
    int m_scale = 1;
};

}  // namespace gui
