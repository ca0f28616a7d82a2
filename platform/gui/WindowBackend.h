#pragma once
// What the window kernel asks of the platform it runs on. The kernel owns every
// window's state, the message queue, the timers and the paint model; a backend only
// shows top-level windows, delivers native input and wakes the loop. The GTK backend
// and the headless backend of the tests implement it, so the posting, timer and input
// paths are the same code in both.
//
// Every call comes from the UI thread, except Wake and Now.

#include <cairo.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/gui/Geometry.h"
#include "platform/gui/Messages.h"

namespace gui {

inline constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();

enum class NativeShow { Hidden, Normal, Minimized, Maximized };

class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;

    // Milliseconds of a monotonic clock (virtual in the headless backend); any thread.
    virtual uint64_t Now() = 0;
    // Delivers pending native events to the kernel without blocking.
    virtual void Pump() = 0;
    // Blocks until Wake, a native event, or the clock reaching `deadline`.
    virtual void Wait(uint64_t deadline) = 0;
    // Ends a Wait in progress or the next one; any thread.
    virtual void Wake() = 0;

    // The primary screen in logical pixels.
    virtual SIZE ScreenSize() = 0;

    // Top-level windows, placed in screen coordinates; `owner` may be null.
    virtual void CreateNative(HWND wnd, const RECT& rect, HWND owner) = 0;
    virtual void DestroyNative(HWND wnd) = 0;
    virtual void PlaceNative(HWND wnd, const RECT& rect) = 0;
    virtual void ShowNative(HWND wnd, NativeShow show) = 0;
    virtual void RaiseNative(HWND wnd) = 0;
    // The window text of a top-level window, for the window manager and the taskbar
    // (8-bit, in the publisher's code page).
    virtual void SetTitle(HWND wnd, const std::string& text) = 0;
    // The window's backing surface (window size) changed in `dirty` (window coordinates).
    virtual void Present(HWND wnd, cairo_surface_t* surface, const RECT& dirty) = 0;
    // Device pixels per logical pixel of the window: its surface is drawn at that
    // resolution. A change is reported through the kernel's NativeScaleChanged.
    virtual int ScaleFactor(HWND wnd) = 0;
    // The window's shape in window coordinates, for what shows and what takes input;
    // null: the whole rectangle.
    virtual void SetShape(HWND wnd, const cairo_region_t* region) = 0;
    // A top-level window was enabled or disabled: its native child follows.
    virtual void EnableNative(HWND wnd, bool enabled) = 0;

    // Hands a move or a resize by the pointer to the window manager; `edge` is the
    // hit-test code of the border. The backend reports the result through the
    // kernel's NativeMoved and NativeDragEnded.
    virtual void BeginMoveDrag(HWND wnd, int button, POINT screen, uint32_t time) = 0;
    virtual void BeginResizeDrag(HWND wnd, int edge, int button, POINT screen, uint32_t time) = 0;

    // The pointer's shape over `wnd`: IDC_ARROW, IDC_HAND or an application cursor id.
    virtual void SetCursor(HWND wnd, LPARAM cursor) = 0;

    // Shows a message box; the answer comes back through the kernel's BoxClosed.
    // `modal`: the kernel runs a nested loop for it (UI-thread boxes); boxes for a
    // waiting worker are shown without one.
    virtual void OpenBox(uint64_t box, const std::string& text, const std::string& caption,
                         UINT type, bool modal) = 0;

    // The one native child slot (the web view): placed in its top-level window's
    // coordinates.
    virtual void PlaceNativeChild(HWND child, HWND top, const RECT& rect, bool visible) = 0;
    virtual void DestroyNativeChild(HWND child) = 0;
};

}  // namespace gui
