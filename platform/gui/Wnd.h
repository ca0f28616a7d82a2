#pragma once
// A window as the dialog code sees it: a handle into the kernel's table plus the
// object that handles its messages. Every message is decoded once, in the private
// Dispatch, into a protected virtual handler; a handler that is not overridden (and
// every message without its own handler, through OnMessage) gets the kernel's default
// processing. Calls on a window that is gone do nothing and return 0.

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/gui/MessageIds.h"

namespace gui {

class CRgn;

struct PAINTSTRUCT {
    cairo_t* cr = nullptr;  // origin at the client area's top-left, clipped to the update
    RECT rcPaint;           // the update's bounds, client coordinates
    BOOL fErase = FALSE;
};

// What a window is, which decides its default processing.
enum class WindowKind { Generic, Dialog, Static, Button, NativeChild };

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object handling `wnd`'s messages; null for a dead or unknown handle.
    static CWnd* FromHandle(HWND wnd);

    // A top-level window when `style` lacks WS_CHILD (then `parent` is its owner),
    // a child of `parent` otherwise; `rect` in screen or parent client coordinates.
    bool CreateEx(DWORD exStyle, const std::string& text, DWORD style, const RECT& rect,
                  HWND parent, UINT id = 0, WindowKind kind = WindowKind::Generic);
    bool DestroyWindow();
    // Takes over the messages of an existing window (as data exchange binds a
    // control object to a dialog's control).
    bool SubclassWindow(HWND wnd);
    bool SubclassDlgItem(UINT id, CWnd* parent);

    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsWindow() const;
    operator HWND() const { return m_hWnd; }

    RECT GetWindowRect() const;  // screen coordinates
    RECT GetClientRect() const;  // origin 0, 0
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;
    bool MoveWindow(const RECT& rect, bool repaint = true);  // screen or parent client
    bool SetWindowPos(int x, int y, int cx, int cy, UINT flags);
    void CenterWindow(HWND alternate = nullptr);

    bool ShowWindow(int cmd);
    bool IsWindowVisible() const;
    bool EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    bool IsIconic() const;
    bool IsZoomed() const;
    bool SetForegroundWindow();
    bool BringWindowToTop();

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    DWORD GetStyle() const;
    void ModifyStyle(DWORD remove, DWORD add);
    bool SetProp(const std::string& name, intptr_t value);
    intptr_t GetProp(const std::string& name) const;
    intptr_t RemoveProp(const std::string& name);
    void SetClassCursor(LPARAM cursor);
    // Shapes the window (window coordinates; the region is copied, null removes the
    // shape): it shows and takes pointer input only inside. Nonzero on success.
    int SetWindowRgn(const CRgn* rgn, bool redraw);

    CWnd* GetParent() const;
    HWND GetOwner() const;
    CWnd* GetDlgItem(UINT id) const;
    UINT GetDlgCtrlID() const;

    UINT_PTR SetTimer(UINT_PTR id, uint32_t elapseMs);
    bool KillTimer(UINT_PTR id);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    HWND SetCapture();
    void Invalidate(bool erase = true);
    void InvalidateRect(const RECT* rect, bool erase = true);  // client coordinates
    void UpdateWindow();

    // Painting inside WM_PAINT: a context clipped to the update region.
    cairo_t* BeginPaint(PAINTSTRUCT& ps);
    void EndPaint(PAINTSTRUCT& ps);
    // Drawing outside WM_PAINT, with its origin at the window's (nonClient) or the
    // client area's top-left; released contexts are presented.
    cairo_t* GetDrawContext(bool nonClient);
    void ReleaseDrawContext(cairo_t* cr);

    HWND m_hWnd = nullptr;

protected:
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();

    virtual void OnPaint() { Default(); }
    virtual void OnNcPaint() { Default(); }
    virtual BOOL OnEraseBkgnd(cairo_t*) { return static_cast<BOOL>(Default()); }
    virtual void OnTimer(UINT_PTR) { Default(); }
    virtual LRESULT OnNcHitTest(POINT) { return Default(); }
    virtual void OnNcCalcSize(BOOL, RECT*) { Default(); }
    virtual void OnNcMouseMove(UINT, POINT) { Default(); }
    virtual void OnNcLButtonDown(UINT, POINT) { Default(); }
    virtual void OnNcLButtonUp(UINT, POINT) { Default(); }
    virtual void OnNcLButtonDblClk(UINT, POINT) { Default(); }
    virtual void OnMouseMove(UINT, POINT) { Default(); }
    virtual void OnLButtonDown(UINT, POINT) { Default(); }
    virtual void OnLButtonUp(UINT, POINT) { Default(); }
    virtual void OnLButtonDblClk(UINT, POINT) { Default(); }
    virtual void OnSize(UINT, int, int) { Default(); }
    virtual void OnMove(int, int) { Default(); }
    virtual void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    virtual void OnActivate(UINT, HWND, BOOL) { Default(); }
    virtual BOOL OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
    virtual void OnSysCommand(UINT, LPARAM) { Default(); }
    virtual void OnShowWindow(BOOL, UINT) { Default(); }
    virtual BOOL OnSetCursor(HWND, UINT, UINT) { return static_cast<BOOL>(Default()); }
    virtual void OnKeyDown(UINT) { Default(); }
    virtual void OnCaptureChanged(HWND) { Default(); }
    virtual void OnClose() { Default(); }
    virtual void OnDestroy() { Default(); }
    virtual BOOL OnCommand(WPARAM, LPARAM) { return static_cast<BOOL>(Default()); }
    // Every message without a handler of its own, WM_USER-based ones among them.
    virtual LRESULT OnMessage(UINT, WPARAM, LPARAM) { return Default(); }
    // After the last message (WM_NCDESTROY): the object may delete itself here.
    virtual void PostNcDestroy() {}

private:
    friend class CKernel;
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    struct CurrentMessage {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<CurrentMessage> m_current;  // nested messages being handled
};

// Functions on handles, for code that holds only an HWND.
bool IsWindow(HWND wnd);
HWND GetCapture();
bool ReleaseCapture();
HWND GetActiveWindow();
// Negative while `vk` is held with the key being handled (only VK_SHIFT is known).
short GetKeyState(int vk);

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;

}  // namespace gui
