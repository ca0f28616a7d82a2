// The kernel's windows: creation and destruction, geometry, showing, enabling,
// activation and capture.
#include <algorithm>

#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"

namespace gui {

// Returns null for an unknown handle. The map holds records by unique_ptr, so a pointer survives
// insertions and removals of other windows, but not the destruction of its own; callers therefore
// look the handle up again after a SendNow, whose handler may destroy the window.
CWindowRecord* CKernel::Find(HWND wnd) {
    auto it = m_windows.find(wnd);
    return it == m_windows.end() ? nullptr : it->second.get();
}

// Works on the UI thread only and returns null elsewhere, for a child without a living parent, or
// when the window is destroyed during its first messages. The record is in the map before the
// first message goes out, because handlers reach the window through its handle.
HWND CKernel::Create(CWnd* handler, DWORD exStyle, const std::string& text, DWORD style,
                     const RECT& rect, HWND parent, UINT id, WindowKind kind) {
    if (!IsUiThread()) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    if (child && !Find(parent)) return nullptr;
    auto rec = std::make_unique<CWindowRecord>();
    m_nextHandle += 0x10;
    rec->hwnd = reinterpret_cast<HWND>(m_nextHandle);  // a key, never dereferenced
    if (!handler) {
        rec->ownedHandler = std::make_unique<CWnd>();
        handler = rec->ownedHandler.get();
    }
    rec->handler = handler;
    handler->m_hWnd = rec->hwnd;
    rec->kind = kind;
    // The state bits are taken out of the stored style: enabled and visible are fields of their
    // own, and WS_VISIBLE takes effect at the end through ShowWindow, once the window has had its
    // WM_CREATE, WM_SIZE and WM_MOVE.
    rec->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    rec->exStyle = exStyle;
    rec->enabled = (style & WS_DISABLED) == 0;
    rec->text = text;
    rec->id = id;
    rec->rect = rect;
    rec->restoreRect = rect;
    const HWND hwnd = rec->hwnd;
    if (child) {
        rec->parent = parent;
        Find(parent)->children.push_back(hwnd);
    } else {
        // Without WS_CHILD the parent argument names an owner instead; an unknown handle gives a
        // window without one.
        rec->owner = Find(parent) ? parent : nullptr;
        m_zOrder.push_back(hwnd);
    }
    m_windows[hwnd] = std::move(rec);
    CWindowRecord& r = *m_windows[hwnd];
    r.client = CalcClient(hwnd, rect);
    if (!child) {
        m_backend.CreateNative(hwnd, rect, r.owner);
        m_backend.SetTitle(hwnd, text);
        r.surface = MakeSurface(hwnd, rect);
        r.nativeCreated = true;
    }
    SendNow(hwnd, WM_CREATE, 0, 0);
    if (!Find(hwnd)) return nullptr;  // destroyed by its own WM_CREATE
    // Its first size and place, as every later change tells them, so that a window
    // laying out or shaping itself on WM_SIZE does so from the start.
    if (CWindowRecord* made = Find(hwnd)) {
        const RECT c = ClientRectOnScreen(hwnd);
        // WM_MOVE carries the client corner, relative to the parent's client area for a child and
        // to the screen for a top-level window. A child at (10,20) whose client area starts at
        // (2,2) reports (12,22).
        const RECT o = made->IsChild() ? made->client.Offset(rect.left, rect.top) : c;
        const LPARAM size = MAKELPARAM(made->client.Width(), made->client.Height());
        SendNow(hwnd, WM_SIZE, SIZE_RESTORED, size);
        if (Find(hwnd)) SendNow(hwnd, WM_MOVE, 0, MAKELPARAM(o.left, o.top));
    }
    if (!Find(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Moves the window over to another handler object. A previous handler that the kernel does not own
// merely loses its handle; one that it owns is retired below. Binding the current handler again
// changes nothing.
void CKernel::Rebind(HWND wnd, CWnd* handler) {
    CWindowRecord* rec = Find(wnd);
    if (!rec || !handler) return;
    if (rec->handler != handler) {
        if (rec->handler && rec->handler != rec->ownedHandler.get()) rec->handler->m_hWnd = nullptr;
        rec->handler = handler;
        handler->m_hWnd = wnd;
    }
    // The kernel's own object may be on the stack; it is freed after the dispatch.
    if (rec->ownedHandler && rec->ownedHandler.get() != handler) {
        rec->ownedHandler->m_hWnd = nullptr;
        m_graveyard.push_back(std::move(rec->ownedHandler));
    }
}

// Marks and notifies the tree from the top down and records each window in order. The dying mark
// is set before WM_DESTROY, so a handler that calls Destroy on the same window gets false instead
// of starting over. The children are read after the send, which takes in changes the handler made
// to the list.
void CKernel::DestroyTree(HWND wnd, std::vector<HWND>& order) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return;
    rec->dying = true;
    order.push_back(wnd);
    SendNow(wnd, WM_DESTROY, 0, 0);  // the parent hears it before its children
    rec = Find(wnd);
    if (!rec) return;
    const std::vector<HWND> children = rec->children;
    for (HWND c : children) DestroyTree(c, order);
}

// Runs in two phases: DestroyTree sends WM_DESTROY while all records still exist, then the records
// are taken down one by one with WM_NCDESTROY. Returns false for an unknown window or one already
// being destroyed.
bool CKernel::Destroy(HWND wnd) {
    if (!IsUiThread()) return CallOnUiThread([this, wnd] { return Destroy(wnd) ? 1 : 0; }) != 0;
    CWindowRecord* rec = Find(wnd);
    if (!rec || rec->dying) return false;
    // What it owns goes first, as it goes with its owner.
    std::vector<HWND> owned;
    // Collected first and destroyed afterwards, because each nested Destroy removes entries from
    // m_zOrder. Windows owned further down go with the nested calls.
    for (HWND w : m_zOrder)
        if (Find(w)->owner == wnd) owned.push_back(w);
    for (HWND w : owned) Destroy(w);
    rec = Find(wnd);
    if (!rec || rec->dying) return false;
    if (!rec->IsChild() && rec->visible) m_backend.ShowNative(wnd, NativeShow::Hidden);
    if (rec->IsChild() && rec->visible && rec->parent) {
        HWND top;
        const RECT r = InTop(*rec, &top);
        if (CWindowRecord* t = Find(top)) t->update.Add(r);
    }

    std::vector<HWND> order;
    DestroyTree(wnd, order);
    // Capture and activation cannot stay with a window that is gone.
    for (HWND w : order) {
        if (m_capture == w) ReleaseCapture();
        if (m_active == w) m_active = nullptr;
    }
    // Backwards, so that children are removed while their parent's record still exists. For a
    // parent P with children A and B, where A has a child A1, order is P, A, A1, B and removal
    // runs B, A1, A, P.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const HWND w = *it;
        CWindowRecord* r = Find(w);
        if (!r) continue;
        for (auto t = m_timers.begin(); t != m_timers.end();)
            t = t->first.first == w ? m_timers.erase(t) : std::next(t);
        SendNow(w, WM_NCDESTROY, 0, 0);
        r = Find(w);
        if (!r) continue;
        if (r->kind == WindowKind::NativeChild) m_backend.DestroyNativeChild(w);
        if (!r->IsChild() && r->nativeCreated) m_backend.DestroyNative(w);
        if (r->parent) {
            if (CWindowRecord* p = Find(r->parent)) std::erase(p->children, w);
        } else {
            std::erase(m_zOrder, w);
        }
        CWnd* handler = r->handler;
        // The record leaves the map before the handler's last call, so a lookup from PostNcDestroy
        // no longer finds the window. The handler is not touched after that call. A handler owned
        // by the kernel goes to the graveyard instead, as one of its methods may still be running.
        std::unique_ptr<CWindowRecord> dead = std::move(m_windows[w]);
        m_windows.erase(w);
        handler->m_hWnd = nullptr;
        if (dead->ownedHandler) m_graveyard.push_back(std::move(dead->ownedHandler));
        else handler->PostNcDestroy();
    }
    return true;
}

// Window rectangle in the coordinates of the top-level window. It climbs by mutual recursion with
// ClientInTop, since a child's rect is relative to its parent's client area: with that area at
// (4,24), a child at (10,10,60,30) lies at (14,34,64,54). The result is not clipped to the parent.
// If a parent is missing, it is empty and *top is null.
RECT CKernel::InTop(CWindowRecord& rec, HWND* top) {
    if (!rec.IsChild()) {
        if (top) *top = rec.hwnd;
        return MakeRect(0, 0, rec.rect.Width(), rec.rect.Height());
    }
    CWindowRecord* parent = Find(rec.parent);
    if (!parent) {
        if (top) *top = nullptr;
        return {};
    }
    const RECT pc = ClientInTop(*parent, top);
    return rec.rect.Offset(pc.left, pc.top);
}

RECT CKernel::ClientInTop(CWindowRecord& rec, HWND* top) {
    const RECT w = InTop(rec, top);
    return rec.client.Offset(w.left, w.top);
}

// A top-level rect is already in screen coordinates, so adding its corner to the InTop result is
// enough, at whatever depth the window sits.
RECT CKernel::WindowRectOnScreen(HWND wnd) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return {};
    HWND top = nullptr;
    const RECT r = InTop(*rec, &top);
    CWindowRecord* t = Find(top);
    return t ? r.Offset(t->rect.left, t->rect.top) : RECT{};
}

RECT CKernel::ClientRectOnScreen(HWND wnd) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return {};
    const RECT w = WindowRectOnScreen(wnd);
    return rec->client.Offset(w.left, w.top);
}

CSurfacePtr CKernel::MakeSurface(HWND top, const RECT& rect) {
    // Drawn at the window's device resolution, addressed in logical pixels, so that
    // text and art stay crisp on a scaled screen.
    const int scale = std::clamp(m_backend.ScaleFactor(top), 1, 8);
    CSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(rect.Width(), 1) * scale,
                                                   std::max(rect.Height(), 1) * scale));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    return surface;
}

// The shape is kept in window coordinates, hence the subtraction. A window without a shape accepts
// any point; its rectangle is not tested here.
bool CKernel::InShape(CWindowRecord& rec, POINT screen) {
    if (!rec.shape) return true;
    const RECT w = WindowRectOnScreen(rec.hwnd);
    return cairo_region_contains_point(rec.shape.get(), screen.x - w.left, screen.y - w.top) != 0;
}

// The record keeps its own copy of the region, and null removes the shape. For a top-level window
// the backend is told as well; for a child the area it takes up is queued on its top-level window.
bool CKernel::SetWindowRgn(HWND wnd, const cairo_region_t* region, bool redraw) {
    if (!IsUiThread()) {
        // The copy is made here, so the caller may free its region at once.
        CRegionPtr copy(region ? cairo_region_copy(region) : nullptr);
        cairo_region_t* raw = copy.get();
        return CallOnUiThread([=, this] { return SetWindowRgn(wnd, raw, redraw) ? 1 : 0; }) != 0;
    }
    CWindowRecord* rec = Find(wnd);
    if (!rec) return false;
    rec->shape.reset(region ? cairo_region_copy(region) : nullptr);
    if (!rec->IsChild()) {
        m_backend.SetShape(wnd, rec->shape.get());
        if (redraw) {
            rec->update.Add(MakeRect(0, 0, rec->rect.Width(), rec->rect.Height()));
            rec->ncDirty = rec->eraseDirty = true;
            m_backend.Wake();
        }
    } else if (redraw && rec->parent) {
        HWND top = nullptr;
        const RECT r = InTop(*rec, &top);
        if (CWindowRecord* t = Find(top)) {
            t->update.Add(r);
            t->eraseDirty = true;
            m_backend.Wake();
        }
    }
    return true;
}

void CKernel::NativeScaleChanged(HWND top) {
    CWindowRecord* rec = Find(top);
    if (!rec || rec->IsChild()) return;
    // The new surface starts out blank, so the window has to be handled as exposed right after the
    // swap.
    rec->surface = MakeSurface(top, rec->rect);
    NativeExposed(top);
}

// The handler of WM_NCCALCSIZE receives the window rectangle and shrinks it in place to the client
// area. If (100,100,300,200) comes back as (104,124,296,196), the result is (4,24,196,96). A
// handler that leaves it alone makes the whole window client area.
RECT CKernel::CalcClient(HWND wnd, const RECT& rect) {
    RECT r = rect;
    SendNow(wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    // Kept in window coordinates, never outside the window.
    RECT c = r.Offset(-rect.left, -rect.top);
    c = Intersect(c, MakeRect(0, 0, rect.Width(), rect.Height()));
    return c;
}

// Fills in defaults from the screen size and the frame metrics, then lets the window overwrite
// them through WM_GETMINMAXINFO; the caller gets whatever the handler left.
MINMAXINFO CKernel::MinMaxInfo(HWND wnd) {
    const SIZE screen = m_backend.ScreenSize();
    MINMAXINFO mmi;
    mmi.ptMaxSize = {screen.cx, screen.cy};
    mmi.ptMaxPosition = {0, 0};
    mmi.ptMinTrackSize = {2 * kSizingFrame + 3 * kCaptionHeight, kCaptionHeight + 2 * kSizingFrame};
    mmi.ptMaxTrackSize = {screen.cx + 2 * kSizingFrame, screen.cy + 2 * kSizingFrame};
    SendNow(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

// Common path for changes of place and size: it stores the rectangle, renews what depends on it,
// queues repaints and then reports. An unchanged rectangle sends nothing. With sizeMessages false,
// WM_MOVE and WM_SIZE are left out, though WM_NCCALCSIZE still goes out on a new size.
void CKernel::ApplyRect(CWindowRecord& rec, const RECT& rect, bool sizeMessages) {
    const HWND wnd = rec.hwnd;
    const RECT old = rec.rect;
    const bool sized = old.Width() != rect.Width() || old.Height() != rect.Height();
    const bool moved = old.left != rect.left || old.top != rect.top;
    if (!sized && !moved) return;
    HWND top = nullptr;
    // Must be taken before rec.rect is overwritten, as the area the child leaves is worked out
    // from it below.
    const RECT oldInTop = InTop(rec, &top);
    rec.rect = rect;
    if (sized) rec.client = CalcClient(wnd, rect);
    CWindowRecord* r = Find(wnd);
    if (!r) return;
    if (!r->IsChild()) {
        if (sized) {
            r->surface = MakeSurface(wnd, rect);
            // The surface was just replaced, so pending areas of the old size mean nothing; the
            // whole window is queued instead. A mere move keeps both the surface and the pending
            // region.
            r->update.Clear();
            r->update.Add(MakeRect(0, 0, rect.Width(), rect.Height()));
            r->ncDirty = r->eraseDirty = true;
        }
        m_backend.PlaceNative(wnd, rect);
    } else if (r->visible) {
        if (CWindowRecord* t = Find(top)) {
            const RECT nowInTop = InTop(*r, nullptr);
            // A child 50 wide moved from x 10 to x 30 uncovers the strip from 10 to 30, where its
            // parent has to be painted again.
            t->update.AddUncovered(oldInTop, nowInTop);  // what it no longer covers
            t->update.Add(nowInTop);
            t->eraseDirty = true;
        }
        if (r->kind == WindowKind::NativeChild) m_backend.PlaceNativeChild(wnd, top, InTop(*r, nullptr), true);
    }
    if (!sizeMessages) return;
    if (moved) {
        const RECT c = ClientRectOnScreen(wnd);
        const RECT o = r->IsChild() ? r->client.Offset(rect.left, rect.top) : c;
        SendNow(wnd, WM_MOVE, 0, MAKELPARAM(o.left, o.top));
    }
    r = Find(wnd);
    if (sized && r) {
        const WPARAM type = r->minimized ? SIZE_MINIMIZED : r->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendNow(wnd, WM_SIZE, type, MAKELPARAM(r->client.Width(), r->client.Height()));
    }
}

// The corner and the size of rect are used independently. With SWP_NOSIZE, a window at
// (10,10,110,60) sent to corner (30,40) becomes (30,40,130,90). Negative widths and heights count
// as zero.
bool CKernel::SetWindowPos(HWND wnd, const RECT& rect, UINT flags) {
    if (!IsUiThread()) return CallOnUiThread([=, this] { return SetWindowPos(wnd, rect, flags) ? 1 : 0; }) != 0;
    CWindowRecord* rec = Find(wnd);
    if (!rec) return false;
    RECT r = rec->rect;
    if (!(flags & SWP_NOMOVE)) r = r.Offset(rect.left - r.left, rect.top - r.top);
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max<LONG>(rect.Width(), 0);
        r.bottom = r.top + std::max<LONG>(rect.Height(), 0);
    }
    // Giving an explicit size ends the maximised state. It is cleared before ApplyRect, so that
    // the WM_SIZE sent there says SIZE_RESTORED.
    if (!rec->IsChild() && rec->maximized && !(flags & SWP_NOSIZE)) rec->maximized = false;
    ApplyRect(*rec, r, true);
    return true;
}

// Owned windows keep visible set while their owner is minimised; hiddenWithOwner remembers which
// ones were taken along, so that a window hidden beforehand does not appear on restore.
void CKernel::MinimizeOwned(HWND owner, bool minimize) {
    for (HWND w : m_zOrder) {
        CWindowRecord* r = Find(w);
        if (!r || r->owner != owner) continue;
        if (minimize && r->visible) {
            r->hiddenWithOwner = true;
            m_backend.ShowNative(w, NativeShow::Minimized);
        } else if (!minimize && r->hiddenWithOwner) {
            r->hiddenWithOwner = false;
            m_backend.ShowNative(w, r->maximized ? NativeShow::Maximized : NativeShow::Normal);
        }
    }
}

void CKernel::SetShowState(CWindowRecord& rec, int cmd) {
    const HWND wnd = rec.hwnd;
    const SIZE screen = m_backend.ScreenSize();
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
        if (rec.minimized) return;
        rec.minimized = true;
        m_backend.ShowNative(wnd, NativeShow::Minimized);
        MinimizeOwned(wnd, true);
        SendNow(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
        if (m_active == wnd) {
            SendNow(wnd, WM_NCACTIVATE, FALSE, 0);
            SendNow(wnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
            m_active = nullptr;
        }
        return;
    }
    if (cmd == SW_SHOWMAXIMIZED) {
        rec.minimized = false;
        // The restore rectangle is saved on entering the state only; a second maximise would
        // otherwise replace it with the maximised one. The flag is set before ApplyRect so that
        // WM_SIZE reports SIZE_MAXIMIZED.
        if (!rec.maximized) {
            rec.restoreRect = rec.rect;
            rec.maximized = true;
            const MINMAXINFO mmi = MinMaxInfo(wnd);
            CWindowRecord* r = Find(wnd);
            if (!r) return;
            ApplyRect(*r, MakeRect(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y),
                      true);
        }
        (void)screen;
        m_backend.ShowNative(wnd, NativeShow::Maximized);
        MinimizeOwned(wnd, false);
        return;
    }
    // Restore: out of minimised first, then out of maximised.
    if (rec.minimized) {
        rec.minimized = false;
        m_backend.ShowNative(wnd, rec.maximized ? NativeShow::Maximized : NativeShow::Normal);
        MinimizeOwned(wnd, false);
        SendNow(wnd, WM_SIZE, rec.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(rec.client.Width(), rec.client.Height()));
        // A window minimised while maximised goes back to maximised on SW_RESTORE, and stops here.
        // SW_SHOWNORMAL falls through to the step below and leaves both states.
        if (cmd == SW_RESTORE || !rec.maximized) return;
    }
    if (rec.maximized && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)) {
        rec.maximized = false;
        m_backend.ShowNative(wnd, NativeShow::Normal);
        ApplyRect(rec, rec.restoreRect, true);
    }
}

// Returns whether the window was visible before, not whether the call succeeded. Minimising,
// maximising and activation apply to top-level windows; a child treats every command but SW_HIDE
// as a plain show.
bool CKernel::ShowWindow(HWND wnd, int cmd) {
    if (!IsUiThread()) return CallOnUiThread([=, this] { return ShowWindow(wnd, cmd) ? 1 : 0; }) != 0;
    CWindowRecord* rec = Find(wnd);
    if (!rec) return false;
    const bool wasVisible = rec->visible;
    if (cmd == SW_HIDE) {
        if (!wasVisible) return false;
        SendNow(wnd, WM_SHOWWINDOW, FALSE, 0);
        rec = Find(wnd);
        if (!rec) return true;
        rec->visible = false;
        if (m_capture == wnd) ReleaseCapture();
        if (rec->IsChild()) {
            HWND top = nullptr;
            const RECT r = InTop(*rec, &top);
            if (CWindowRecord* t = Find(top)) {
                t->update.Add(r);  // the parent shows through where it was
                t->eraseDirty = true;
            }
            if (rec->kind == WindowKind::NativeChild) m_backend.PlaceNativeChild(wnd, top, r, false);
        } else {
            m_backend.ShowNative(wnd, NativeShow::Hidden);
            if (m_active == wnd) {
                SendNow(wnd, WM_NCACTIVATE, FALSE, 0);
                SendNow(wnd, WM_ACTIVATE, WA_INACTIVE, 0);
                m_active = nullptr;
                CWindowRecord* r = Find(wnd);
                // Activation passes to the owner if that is visible. The window is looked up
                // again, since the two messages above may have destroyed it.
                if (r && r->owner && Find(r->owner) && Find(r->owner)->visible) Activate(r->owner, WA_ACTIVE);
            }
        }
        return true;
    }
    if (!wasVisible) {
        SendNow(wnd, WM_SHOWWINDOW, TRUE, 0);
        rec = Find(wnd);
        if (!rec) return false;
        rec->visible = true;
        HWND top = nullptr;
        const RECT r = InTop(*rec, &top);
        if (rec->IsChild()) {
            if (CWindowRecord* t = Find(top)) t->update.Add(r);
            if (rec->kind == WindowKind::NativeChild) m_backend.PlaceNativeChild(wnd, top, r, true);
        } else {
            rec->update.Add(r);
            rec->ncDirty = rec->eraseDirty = true;
            m_backend.PlaceNative(wnd, rec->rect);  // placed before it maps and again after
            m_backend.ShowNative(wnd, NativeShow::Normal);
            m_backend.PlaceNative(wnd, rec->rect);
        }
    }
    // Reached for windows already visible too, so SW_SHOW also brings back a minimised one.
    if (!rec->IsChild()) {
        SetShowState(*rec, cmd);
        rec = Find(wnd);
        if (rec && !rec->minimized && cmd != SW_SHOWNOACTIVATE) Activate(wnd, WA_ACTIVE);
    }
    return wasVisible;
}

// Returns whether the window was disabled before the call; asking for the state it already has
// sends no message.
bool CKernel::EnableWindow(HWND wnd, bool enable) {
    if (!IsUiThread()) return CallOnUiThread([=, this] { return EnableWindow(wnd, enable) ? 1 : 0; }) != 0;
    CWindowRecord* rec = Find(wnd);
    if (!rec) return false;
    const bool wasDisabled = !rec->enabled;
    if (rec->enabled == enable) return wasDisabled;
    rec->enabled = enable;
    if (!enable && m_capture) {
        // Walks from the capture window up through its parents, because disabling a container must
        // also end a capture held by a control inside it.
        for (HWND w = m_capture; w; w = Find(w) ? Find(w)->parent : nullptr)
            if (w == wnd) {
                ReleaseCapture();
                break;
            }
    }
    if (!rec->IsChild()) m_backend.EnableNative(wnd, enable);
    SendNow(wnd, WM_ENABLE, enable, 0);
    return wasDisabled;
}

// A disabled or hidden window anywhere on the parent chain blocks input to those below it. Owners
// are not consulted. The last lookup makes an unknown handle answer false, as the loop does not
// run for it.
bool CKernel::IsEnabledForInput(HWND wnd) {
    for (CWindowRecord* r = Find(wnd); r; r = r->parent ? Find(r->parent) : nullptr)
        if (!r->enabled || !r->visible) return false;
    return Find(wnd) != nullptr;
}

// The end of m_zOrder is the front. With a owned by A, activating A in [A, B, a] first gives [B,
// a, A] and then [B, A, a]. Raising happens even if the window is already active; the messages are
// then skipped.
void CKernel::Activate(HWND wnd, UINT how) {
    CWindowRecord* rec = Find(wnd);
    if (!rec || rec->IsChild()) return;
    m_backend.RaiseNative(wnd);
    std::erase(m_zOrder, wnd);
    m_zOrder.push_back(wnd);
    // What it owns stays above it.
    std::vector<HWND> owned;
    for (HWND w : m_zOrder)
        if (w != wnd && Find(w)->owner == wnd) owned.push_back(w);
    for (HWND w : owned) {
        std::erase(m_zOrder, w);
        m_zOrder.push_back(w);
        if (Find(w)->visible) m_backend.RaiseNative(w);
    }
    if (m_active == wnd) return;
    const HWND old = Find(m_active) ? m_active : nullptr;
    m_active = wnd;
    if (old) {
        SendNow(old, WM_NCACTIVATE, FALSE, 0);
        SendNow(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(wnd));
    }
    // A handler of the old window may have activated another window or destroyed this one; the
    // activation messages must not go out then.
    if (m_active != wnd || !Find(wnd)) return;
    SendNow(wnd, WM_NCACTIVATE, TRUE, 0);
    SendNow(wnd, WM_ACTIVATE, MAKEWPARAM(how, Find(wnd) && Find(wnd)->minimized ? 1 : 0),
            reinterpret_cast<LPARAM>(old));
}

// Returns the previous capture window, or the current one unchanged if wnd is unknown. Setting the
// same window again sends no WM_CAPTURECHANGED.
HWND CKernel::SetCapture(HWND wnd) {
    if (!Find(wnd)) return m_capture;
    const HWND old = m_capture;
    m_capture = wnd;
    if (old && old != wnd) SendNow(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
    return old;
}

bool CKernel::ReleaseCapture() {
    const HWND old = m_capture;
    if (!old) return true;
    // Cleared before the message, so a handler that calls ReleaseCapture again returns at once,
    // and a capture it sets itself is kept.
    m_capture = nullptr;
    SendNow(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

}  // namespace gui
