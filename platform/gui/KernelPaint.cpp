// Painting: update regions, the paint pass over a top-level window and its children,
// and the cairo contexts handed to handlers, all on the window's backing surface.
#include "platform/gui/Kernel.h"

namespace gui {

// The rectangle comes in client coordinates and is queued in those of the top-level window, whose
// record collects the update region for its children too; null means the whole client area. With
// the client area at (4,24), a request for (0,0,10,10) is queued as (4,24,14,34). Passing erase as
// false leaves an earlier erase request standing.
void CKernel::Invalidate(HWND wnd, const RECT* clientRect, bool erase) {
    if (!IsUiThread()) {
        // Repaint requests from another thread are carried over to the UI thread.
        const bool whole = clientRect == nullptr;
        const RECT r = clientRect ? *clientRect : RECT{};
        CallOnUiThread([=, this] {
            Invalidate(wnd, whole ? nullptr : &r, erase);
            return LRESULT{0};
        });
        return;
    }
    CWindowRecord* rec = Find(wnd);
    if (!rec) return;
    HWND top = nullptr;
    const RECT client = ClientInTop(*rec, &top);
    CWindowRecord* t = Find(top);
    if (!t) return;
    const RECT r = clientRect ? Intersect(clientRect->Offset(client.left, client.top), client) : client;
    t->update.Add(r);
    if (erase) t->eraseDirty = true;
    m_backend.Wake();
}

void CKernel::InvalidateNonClient(HWND wnd) {
    CWindowRecord* rec = Find(wnd);
    if (rec && !rec->IsChild()) rec->ncDirty = true;
}

void CKernel::PaintPending() {
    // A copy, because handlers run inside the loop and may create, destroy or raise windows, which
    // changes m_zOrder; the record is looked up again after each send for the same reason.
    const std::vector<HWND> tops = m_zOrder;
    for (HWND top : tops) {
        CWindowRecord* rec = Find(top);
        if (!rec || !rec->visible || rec->minimized || (rec->update.IsEmpty() && !rec->ncDirty)) continue;
        // The region is taken over and emptied before a handler runs, so whatever is invalidated
        // during the pass gathers in rec->update for a later pass.
        CUpdateRegion pass = rec->update;
        rec->update.Clear();
        const bool nc = rec->ncDirty;
        rec->ncDirty = false;
        if (nc) SendNow(top, WM_NCPAINT, 1, 0);
        rec = Find(top);
        if (!rec) continue;
        // Points at a local of this iteration, so it has to be reset before pass goes out of
        // scope. BeginPaint reads it to clip, ReleaseDrawContext to hold back presenting.
        rec->paintPass = &pass;
        PaintTree(top, pass);
        rec = Find(top);
        if (!rec) continue;
        rec->paintPass = nullptr;
        rec->eraseDirty = false;
        RECT dirty = pass.Bounds();
        if (nc) dirty = MakeRect(0, 0, rec->rect.Width(), rec->rect.Height());
        cairo_surface_flush(rec->surface.get());
        m_backend.Present(top, rec->surface.get(), dirty);
    }
}

void CKernel::PaintTree(HWND wnd, const CUpdateRegion& pass) {
    CWindowRecord* rec = Find(wnd);
    if (!rec || !rec->visible) return;
    if (pass.Intersects(ClientInTop(*rec, nullptr))) SendNow(wnd, WM_PAINT, 0, 0);
    rec = Find(wnd);
    if (!rec) return;
    const std::vector<HWND> children = rec->children;
    for (HWND c : children) PaintTree(c, pass);  // children paint over their parent
}

// The clip is built in top-level coordinates, so it must be set before the translation that puts
// the client corner at (0,0). rcPaint is in client coordinates: pass bounds (10,30,60,80) over a
// client area (4,24,104,124) give (6,6,56,56). On failure ps stays zeroed, which EndPaint accepts.
cairo_t* CKernel::BeginPaint(HWND wnd, PAINTSTRUCT& ps) {
    ps = PAINTSTRUCT{};
    CWindowRecord* rec = Find(wnd);
    if (!rec) return nullptr;
    HWND top = nullptr;
    const RECT client = ClientInTop(*rec, &top);
    CWindowRecord* t = Find(top);
    if (!t || !t->surface) return nullptr;
    cairo_t* cr = cairo_create(t->surface.get());
    cairo_new_path(cr);
    if (t->paintPass) {
        t->paintPass->AppendPath(cr, client, 0, 0);
        ps.rcPaint = Intersect(t->paintPass->Bounds(), client).Offset(-client.left, -client.top);
    } else {
        // Outside a paint pass: clipped to what is pending, which stays pending.
        t->update.AppendPath(cr, client, 0, 0);
        ps.rcPaint = Intersect(t->update.Bounds(), client).Offset(-client.left, -client.top);
    }
    cairo_clip(cr);
    cairo_translate(cr, client.left, client.top);
    ps.cr = cr;
    if (t->eraseDirty) ps.fErase = SendNow(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(cr), 0) ? FALSE : TRUE;
    return cr;
}

void CKernel::EndPaint(HWND, PAINTSTRUCT& ps) {
    if (ps.cr) cairo_destroy(ps.cr);
    ps.cr = nullptr;
}

cairo_t* CKernel::GetDrawContext(HWND wnd, bool nonClient) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return nullptr;
    HWND top = nullptr;
    const RECT r = nonClient ? InTop(*rec, &top) : ClientInTop(*rec, &top);
    CWindowRecord* t = Find(top);
    if (!t || !t->surface) return nullptr;
    cairo_t* cr = cairo_create(t->surface.get());
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_translate(cr, r.left, r.top);
    return cr;
}

// Destroys the context even when the window is already gone. The whole window rectangle is
// presented, since the context does not tell whether it was opened for the client area or the
// frame.
void CKernel::ReleaseDrawContext(HWND wnd, cairo_t* cr) {
    if (!cr) return;
    cairo_destroy(cr);
    CWindowRecord* rec = Find(wnd);
    if (!rec) return;
    HWND top = nullptr;
    const RECT r = InTop(*rec, &top);
    CWindowRecord* t = Find(top);
    // Outside a paint pass the drawing shows at once.
    if (t && t->surface && !t->paintPass) {
        cairo_surface_flush(t->surface.get());
        m_backend.Present(top, t->surface.get(), r);
    }
}

}  // namespace gui
