// Native input into window messages: pointer routing by each window's own hit test,
// capture, double clicks, keys, the window manager's close request and drags.
#include <algorithm>
#include <cstdlib>

#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"
#include "platform/os/Trace.h"

namespace gui {

HWND CKernel::WindowFromPoint(POINT screen, HWND& top) {
    top = nullptr;
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        CWindowRecord* r = Find(*it);
        if (r && r->visible && !r->minimized && !r->hiddenWithOwner && r->rect.Contains(screen) &&
            InShape(*r, screen)) {
            top = *it;
            break;
        }
    }
    if (!top) return nullptr;
    // The deepest visible child under the point, topmost first; disabled ones are
    // passed over, as they take no input.
    HWND wnd = top;
    for (;;) {
        CWindowRecord* r = Find(wnd);
        const RECT client = ClientRectOnScreen(wnd);
        if (!client.Contains(screen)) return wnd;
        HWND hit = nullptr;
        for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) {
            CWindowRecord* c = Find(*it);
            if (c && c->visible && c->enabled && WindowRectOnScreen(*it).Contains(screen) && InShape(*c, screen)) {
                hit = *it;
                break;
            }
        }
        if (!hit) return wnd;
        wnd = hit;
    }
}

void CKernel::InputPointer(Pointer kind, POINT screen, uint32_t time) {
    m_lastPoint = screen;
    m_lastTime = time;
    if (kind == Pointer::Down) m_buttonDown = true;
    const WPARAM keys = m_buttonDown ? MK_LBUTTON : 0;
    if (kind == Pointer::Up) m_buttonDown = false;

    if (m_capture && Find(m_capture)) {
        // Captured: client messages wherever the pointer is.
        const HWND wnd = m_capture;
        const RECT c = ClientRectOnScreen(wnd);
        const LPARAM lp = MAKELPARAM(screen.x - c.left, screen.y - c.top);
        const UINT msg = kind == Pointer::Move ? WM_MOUSEMOVE : kind == Pointer::Down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        SendNow(wnd, msg, keys, lp);
        return;
    }

    HWND top = nullptr;
    HWND wnd = WindowFromPoint(screen, top);
    if (!wnd) return;
    // A disabled top-level window takes no input, nor do its children.
    if (!IsEnabledForInput(top)) return;
    LRESULT hit = HTNOWHERE;
    for (;;) {
        hit = SendNow(wnd, WM_NCHITTEST, 0, PointToLParam(screen));
        CWindowRecord* r = Find(wnd);
        if (!r) return;
        if (hit != HTTRANSPARENT || !r->parent) break;
        wnd = r->parent;  // a transparent child lets its parent have the point
    }
    if (kind == Pointer::Down && m_active != top) Activate(top, WA_CLICKACTIVE);
    if (!Find(wnd)) return;

    const bool client = hit == HTCLIENT;
    UINT msg;
    if (kind == Pointer::Move) {
        msg = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else if (kind == Pointer::Up) {
        msg = client ? WM_LBUTTONUP : WM_NCLBUTTONUP;
    } else {
        const bool dbl = m_lastDownWnd == wnd && m_lastDownClient == client &&
                         time - m_lastDownTime <= kDoubleClickMs &&
                         std::abs(screen.x - m_lastDownPoint.x) <= kDoubleClickDistance &&
                         std::abs(screen.y - m_lastDownPoint.y) <= kDoubleClickDistance;
        if (dbl) {
            msg = client ? WM_LBUTTONDBLCLK : WM_NCLBUTTONDBLCLK;
            m_lastDownWnd = nullptr;  // a third press starts anew
        } else {
            msg = client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN;
            m_lastDownWnd = wnd;
            m_lastDownClient = client;
            m_lastDownPoint = screen;
            m_lastDownTime = time;
        }
    }
    // The class cursor comes back before every pointer message, so that a cursor set
    // for one area does not stick.
    SendNow(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(static_cast<int>(hit), msg));
    if (client) {
        const RECT c = ClientRectOnScreen(wnd);
        SendNow(wnd, msg, keys, MAKELPARAM(screen.x - c.left, screen.y - c.top));
    } else {
        SendNow(wnd, msg, static_cast<WPARAM>(hit), PointToLParam(screen));
    }
}

void CKernel::SetPointerCursor(LPARAM cursor) {
    HWND top = nullptr;
    if (m_capture && Find(m_capture)) {
        top = m_capture;
        for (CWindowRecord* r = Find(top); r && r->parent; r = Find(r->parent)) top = r->parent;
    } else {
        WindowFromPoint(m_lastPoint, top);
    }
    if (top) m_backend.SetCursor(top, cursor);
}

void CKernel::InputKey(HWND top, UINT vk, bool shift) {
    CWindowRecord* rec = Find(top);
    if (!rec || !IsEnabledForInput(top)) return;
    m_shiftDown = shift;
    SendNow(top, WM_KEYDOWN, vk, 0);
    m_shiftDown = false;
}

void CKernel::InputCloseRequest(HWND top) {
    CWindowRecord* rec = Find(top);
    if (!rec) return;
    // A disabled window (one under a running job) cannot be closed by the window manager.
    if (!rec->enabled) {
        os::OutputDebugString("Close request for a disabled window ignored\n");
        return;
    }
    SendNow(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CKernel::NativeMoved(HWND top, POINT topLeft) {
    CWindowRecord* rec = Find(top);
    if (!rec || rec->IsChild()) return;
    ApplyRect(*rec, rec->rect.Offset(topLeft.x - rec->rect.left, topLeft.y - rec->rect.top), true);
}

void CKernel::NativeResizeRequest(HWND top, const RECT& proposed, int edge) {
    CWindowRecord* rec = Find(top);
    if (!rec || rec->IsChild()) return;
    const MINMAXINFO mmi = MinMaxInfo(top);
    rec = Find(top);
    if (!rec) return;
    RECT r = proposed;
    const LONG w = std::clamp<LONG>(r.Width(), mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    const LONG h = std::clamp<LONG>(r.Height(), mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    // The edge being dragged gives way; the opposite one stays.
    const bool fromLeft = edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT;
    const bool fromTop = edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT;
    if (fromLeft) r.left = r.right - w; else r.right = r.left + w;
    if (fromTop) r.top = r.bottom - h; else r.bottom = r.top + h;
    ApplyRect(*rec, r, true);
}

void CKernel::NativeDragEnded(HWND top) {
    // The window manager swallowed the release: nothing holds the pointer any more.
    m_buttonDown = false;
    (void)top;
    if (m_capture) ReleaseCapture();
}

void CKernel::NativeExposed(HWND top) {
    CWindowRecord* rec = Find(top);
    if (!rec || rec->IsChild()) return;
    rec->update.Add(MakeRect(0, 0, rec->rect.Width(), rec->rect.Height()));
    rec->ncDirty = rec->eraseDirty = true;
}

}  // namespace gui
