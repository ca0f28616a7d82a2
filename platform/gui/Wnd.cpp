/*
 * Forwards window calls to the kernel, where a window's state lives in a CWindowRecord; the object
 * itself keeps just its handle and a stack of the messages it is handling. Simple queries read or
 * write the record directly, while creation, placement, painting, timers and capture are passed to
 * the kernel. In the other direction the kernel enters through Dispatch, which decodes a message
 * and calls a virtual handler, and Default hands that same message back to the kernel. Accessors
 * that go through Rec give 0, false or an empty value off the UI thread, just as they do for a
 * window that is gone.
 */
#include "platform/gui/Wnd.h"

#include "platform/gui/Kernel.h"
#include "platform/gui/Region.h"

namespace gui {
namespace {

CKernel* K() { return CKernel::Get(); }

// A non-null result also proves that the kernel exists, which is why callers use K() unchecked
// after it. The pointer belongs to the kernel's table, so look it up again after anything that can
// destroy the window.
CWindowRecord* Rec(HWND wnd) {
    CKernel* k = K();
    return k && wnd && k->IsUiThread() ? k->Find(wnd) : nullptr;
}

}  // namespace

CWnd::~CWnd() {
    CKernel* k = K();
    if (!k || !m_hWnd || !k->IsUiThread()) return;
    // The derived part is gone: the kernel's default object takes the last messages.
    if (CWindowRecord* rec = k->Find(m_hWnd)) {
        // When another object handles the window, that handler stays in place; the window is
        // destroyed either way.
        if (rec->handler == this) {
            rec->ownedHandler = std::make_unique<CWnd>();
            rec->handler = rec->ownedHandler.get();
            rec->handler->m_hWnd = m_hWnd;
        }
        const HWND wnd = m_hWnd;
        // Cleared before Destroy, so calls made through this half-destroyed object meanwhile find
        // no window. The local copy keeps the handle for the kernel.
        m_hWnd = nullptr;
        k->Destroy(wnd);
    }
}

CWnd* CWnd::FromHandle(HWND wnd) {
    CWindowRecord* rec = Rec(wnd);
    return rec ? rec->handler : nullptr;
}

// An object that already holds a handle is refused, so creating cannot silently drop its first
// window.
bool CWnd::CreateEx(DWORD exStyle, const std::string& text, DWORD style, const RECT& rect, HWND parent,
                    UINT id, WindowKind kind) {
    CKernel* k = K();
    if (!k || m_hWnd) return false;
    return k->Create(this, exStyle, text, style, rect, parent, id, kind) != nullptr;
}

bool CWnd::DestroyWindow() {
    CKernel* k = K();
    return k && m_hWnd && k->Destroy(m_hWnd);
}

bool CWnd::SubclassWindow(HWND wnd) {
    CKernel* k = K();
    if (!k || !Rec(wnd)) return false;
    k->Rebind(wnd, this);
    return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(id) : nullptr;
    return item && SubclassWindow(item->m_hWnd);
}

bool CWnd::IsWindow() const { return Rec(m_hWnd) != nullptr; }

RECT CWnd::GetWindowRect() const { return Rec(m_hWnd) ? K()->WindowRectOnScreen(m_hWnd) : RECT{}; }

// The record's client rectangle is in window coordinates, so only its size is used: left 8 and
// right 308 give 0 to 300.
RECT CWnd::GetClientRect() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec ? MakeRect(0, 0, rec->client.Width(), rec->client.Height()) : RECT{};
}

// With the client origin at (100, 50), (3, 4) becomes (103, 54). Without a live window the offset
// is zero and the point comes back unchanged.
POINT CWnd::ClientToScreen(POINT p) const {
    const RECT c = Rec(m_hWnd) ? K()->ClientRectOnScreen(m_hWnd) : RECT{};
    return {p.x + c.left, p.y + c.top};
}

POINT CWnd::ScreenToClient(POINT p) const {
    const RECT c = Rec(m_hWnd) ? K()->ClientRectOnScreen(m_hWnd) : RECT{};
    return {p.x - c.left, p.y - c.top};
}

bool CWnd::MoveWindow(const RECT& rect, bool repaint) {
    (void)repaint;
    CKernel* k = K();
    return k && m_hWnd && k->SetWindowPos(m_hWnd, rect, SWP_NOZORDER);
}

bool CWnd::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
    CKernel* k = K();
    return k && m_hWnd && k->SetWindowPos(m_hWnd, MakeRect(x, y, cx, cy), flags);
}

void CWnd::CenterWindow(HWND alternate) {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return;
    const SIZE screen = K()->Backend().ScreenSize();
    RECT area = MakeRect(0, 0, screen.cx, screen.cy);
    // An explicit window wins, then the parent of a child or the owner of a top-level window. If
    // that one is missing, hidden or minimized, the screen stays the area.
    const HWND over = alternate ? alternate : rec->IsChild() ? rec->parent : rec->owner;
    if (CWindowRecord* o = Rec(over); o && o->visible && !o->minimized) area = K()->WindowRectOnScreen(over);
    const RECT w = GetWindowRect();
    // An area from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350. Nothing is
    // clamped, so a window larger than the area sticks out on both sides.
    int x = area.left + (area.Width() - w.Width()) / 2;
    int y = area.top + (area.Height() - w.Height()) / 2;
    // The position so far is in screen coordinates, but a child is placed in its parent's client
    // coordinates. With the parent's client area starting at 110, 350 becomes 240.
    if (rec->IsChild()) {
        const RECT pc = K()->ClientRectOnScreen(rec->parent);
        x -= pc.left;
        y -= pc.top;
    }
    SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool CWnd::ShowWindow(int cmd) {
    CKernel* k = K();
    return k && m_hWnd && k->ShowWindow(m_hWnd, cmd);
}

// One hidden ancestor makes the window invisible. Owners are not consulted, and the last line
// returns false for a dead handle, for which the loop never runs.
bool CWnd::IsWindowVisible() const {
    for (CWindowRecord* r = Rec(m_hWnd); r; r = r->parent ? Rec(r->parent) : nullptr)
        if (!r->visible) return false;
    return Rec(m_hWnd) != nullptr;
}

bool CWnd::EnableWindow(bool enable) {
    CKernel* k = K();
    return k && m_hWnd && k->EnableWindow(m_hWnd, enable);
}

int CWnd::SetWindowRgn(const CRgn* rgn, bool redraw) {
    CKernel* k = K();
    return k && m_hWnd && k->SetWindowRgn(m_hWnd, rgn ? rgn->Get() : nullptr, redraw) ? 1 : 0;
}

bool CWnd::IsWindowEnabled() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec && rec->enabled;
}

bool CWnd::IsIconic() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec && rec->minimized;
}

bool CWnd::IsZoomed() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec && rec->maximized;
}

// Children are refused. True means the activation was requested; the kernel's outcome is not
// checked.
bool CWnd::SetForegroundWindow() {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec || rec->IsChild()) return false;
    K()->Activate(m_hWnd, WA_ACTIVE);
    return true;
}

bool CWnd::BringWindowToTop() { return SetForegroundWindow(); }

// Sent as a message, so an overridden OnMessage sees the change. The pointer is the caller's
// string and must not be kept after the call.
void CWnd::SetWindowText(const std::string& text) {
    if (Rec(m_hWnd)) SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string CWnd::GetWindowText() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec ? rec->text : std::string();
}

// Visibility, enabling, minimizing and maximizing are separate flags in the record and are merged
// in here.
DWORD CWnd::GetStyle() const {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return 0;
    return rec->style | (rec->visible ? WS_VISIBLE : 0) | (rec->enabled ? 0 : WS_DISABLED) |
           (rec->minimized ? WS_MINIMIZE : 0) | (rec->maximized ? WS_MAXIMIZE : 0);
}

void CWnd::ModifyStyle(DWORD remove, DWORD add) {
    if (CWindowRecord* rec = Rec(m_hWnd)) {
        const DWORD keep = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE;
        // The four state bits are ignored in both arguments, as they change through ShowWindow and
        // EnableWindow: removing WS_VISIBLE | SS_NOTIFY clears only SS_NOTIFY. A bit in both
        // arguments ends up set.
        rec->style = (rec->style & ~(remove & ~keep)) | (add & ~keep);
    }
}

bool CWnd::SetProp(const std::string& name, intptr_t value) {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return false;
    rec->props[name] = value;
    return true;
}

// A missing property and a stored 0 look the same.
intptr_t CWnd::GetProp(const std::string& name) const {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return 0;
    auto it = rec->props.find(name);
    return it == rec->props.end() ? 0 : it->second;
}

intptr_t CWnd::RemoveProp(const std::string& name) {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return 0;
    auto it = rec->props.find(name);
    if (it == rec->props.end()) return 0;
    const intptr_t value = it->second;
    rec->props.erase(it);
    return value;
}

void CWnd::SetClassCursor(LPARAM cursor) {
    if (CWindowRecord* rec = Rec(m_hWnd)) rec->cursor = cursor;
}

CWnd* CWnd::GetParent() const {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return nullptr;
    return FromHandle(rec->IsChild() ? rec->parent : rec->owner);
}

HWND CWnd::GetOwner() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec ? rec->owner : nullptr;
}

// Searches direct children only, bottom first, so with duplicate ids the bottommost wins.
CWnd* CWnd::GetDlgItem(UINT id) const {
    CWindowRecord* rec = Rec(m_hWnd);
    if (!rec) return nullptr;
    for (HWND c : rec->children)
        if (CWindowRecord* r = Rec(c); r && r->id == id) return r->handler;
    return nullptr;
}

UINT CWnd::GetDlgCtrlID() const {
    CWindowRecord* rec = Rec(m_hWnd);
    return rec ? rec->id : 0;
}

// Success returns the id itself, so a timer with id 0 cannot be told from a failure.
UINT_PTR CWnd::SetTimer(UINT_PTR id, uint32_t elapseMs) {
    CKernel* k = K();
    return k && Rec(m_hWnd) && k->SetTimer(m_hWnd, id, elapseMs) ? id : 0;
}

bool CWnd::KillTimer(UINT_PTR id) {
    CKernel* k = K();
    return k && Rec(m_hWnd) && k->KillTimer(m_hWnd, id);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_hWnd ? gui::SendMessage(m_hWnd, msg, wParam, lParam) : 0;
}

bool CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_hWnd && gui::PostMessage(m_hWnd, msg, wParam, lParam);
}

HWND CWnd::SetCapture() {
    CKernel* k = K();
    return k && Rec(m_hWnd) ? k->SetCapture(m_hWnd) : nullptr;
}

void CWnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rect, bool erase) {
    if (CKernel* k = K(); k && m_hWnd) k->Invalidate(m_hWnd, rect, erase);
}

void CWnd::UpdateWindow() {
    if (CKernel* k = K(); k && Rec(m_hWnd)) k->PaintPending();
}

cairo_t* CWnd::BeginPaint(PAINTSTRUCT& ps) {
    CKernel* k = K();
    return k && Rec(m_hWnd) ? k->BeginPaint(m_hWnd, ps) : nullptr;
}

// Needs no live record, unlike BeginPaint: the kernel hears of the end even if the window was
// destroyed while painting.
void CWnd::EndPaint(PAINTSTRUCT& ps) {
    if (CKernel* k = K()) k->EndPaint(m_hWnd, ps);
}

cairo_t* CWnd::GetDrawContext(bool nonClient) {
    CKernel* k = K();
    return k && Rec(m_hWnd) ? k->GetDrawContext(m_hWnd, nonClient) : nullptr;
}

void CWnd::ReleaseDrawContext(cairo_t* cr) {
    if (CKernel* k = K()) k->ReleaseDrawContext(m_hWnd, cr);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    CKernel* k = K();
    return k && m_hWnd ? k->DefaultProc(m_hWnd, msg, wParam, lParam) : 0;
}

LRESULT CWnd::Default() {
    if (m_current.empty()) return 0;
    // Copied, not referenced: default processing can send nested messages to this object, and
    // their push_back may reallocate the vector. The original parameters are replayed, so changes
    // a handler made to its decoded arguments are not seen.
    const CurrentMessage m = m_current.back();
    return DefWindowProc(m.msg, m.wParam, m.lParam);
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    m_current.push_back({msg, wp, lp});
    // Pops on every return path, keeping the stack matched to the nesting. It refers to a member,
    // so the object must outlive this call.
    struct Pop {
        std::vector<CurrentMessage>& v;
        ~Pop() { v.pop_back(); }
    } pop{m_current};
    const POINT pt = LParamToPoint(lp);
    // Narrowed to 32 bits, so cases that carry a pointer or a timer id use `wp` itself.
    const UINT flags = static_cast<UINT>(wp);
    switch (msg) {
    // Handlers returning void answer 0, whatever the default processing returned.
    case WM_PAINT: OnPaint(); return 0;
    case WM_NCPAINT: OnNcPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<cairo_t*>(wp));
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wp)); return 0;
    case WM_NCHITTEST: return OnNcHitTest(pt);
    case WM_NCCALCSIZE: OnNcCalcSize(static_cast<BOOL>(wp), reinterpret_cast<RECT*>(lp)); return 0;
    case WM_NCMOUSEMOVE: OnNcMouseMove(flags, pt); return 0;
    case WM_NCLBUTTONDOWN: OnNcLButtonDown(flags, pt); return 0;
    case WM_NCLBUTTONUP: OnNcLButtonUp(flags, pt); return 0;
    case WM_NCLBUTTONDBLCLK: OnNcLButtonDblClk(flags, pt); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, pt); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, pt); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, pt); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt); return 0;
    case WM_SIZE: OnSize(flags, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp)); return 0;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wp), reinterpret_cast<HWND>(lp), static_cast<BOOL>(HIWORD(wp)));
        return 0;
    case WM_NCACTIVATE: return OnNcActivate(static_cast<BOOL>(wp));
    case WM_SYSCOMMAND: OnSysCommand(flags, lp); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp)); return 0;
    case WM_SETCURSOR:
        return OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(static_cast<uintptr_t>(lp)),
                           HIWORD(static_cast<uintptr_t>(lp)));
    case WM_KEYDOWN: OnKeyDown(flags); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(reinterpret_cast<HWND>(lp)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_COMMAND: return OnCommand(wp, lp);
    // Messages such as WM_SETTEXT and STM_SETIMAGE arrive here and, unless overridden, reach the
    // kernel through Default.
    default: return OnMessage(msg, wp, lp);
    }
}

bool IsWindow(HWND wnd) { return Rec(wnd) != nullptr; }

HWND GetCapture() {
    CKernel* k = K();
    return k ? k->Capture() : nullptr;
}

bool ReleaseCapture() {
    CKernel* k = K();
    return k && k->ReleaseCapture();
}

short GetKeyState(int vk) {
    CKernel* k = K();
    // -128 has the sign bit of the short set, which is what callers test with `< 0`.
    return vk == static_cast<int>(VK_SHIFT) && k && k->ShiftDown() ? static_cast<short>(-128) : 0;
}

HWND GetActiveWindow() {
    CKernel* k = K();
    return k ? k->ActiveWindow() : nullptr;
}

}  // namespace gui
