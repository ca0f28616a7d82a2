// The kernel's default processing: non-client size and hit test from the fixed
// metrics, system commands, closing, cursors, painting defaults and the static and
// push button controls.
#include <algorithm>
#include <atomic>

#include "platform/gui/BitmapImageProvider.h"
#include "platform/gui/ImageProvider.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"

namespace gui {
namespace {

// Gives messages their standard effect when a window leaves them to the kernel. DefaultProc first
// lets static controls and push buttons take the messages they treat specially, then handles the
// rest in one switch. A press on the frame passes through stages: DefaultHitTest names the area,
// WM_NCLBUTTONDOWN turns it into a WM_SYSCOMMAND, and DefaultSysCommand starts the drag. The
// stages are joined by SendNow, so the window's own handler can step in between. Client size and
// hit test both take the frame's thickness from FrameOf and so agree on it.
std::atomic<IImageProvider*> g_imageProvider{nullptr};

// The order matters: a sizing frame wins over the others, and a captioned window, whose WS_CAPTION
// includes both WS_BORDER and WS_DLGFRAME, gets the dialog frame rather than the thin border.
LONG FrameOf(DWORD style) {
    if (style & WS_THICKFRAME) return kSizingFrame;
    if ((style & WS_DLGFRAME) || (style & DS_MODALFRAME)) return kDialogFrame;
    if (style & WS_BORDER) return kThinBorder;
    return 0;
}

// WS_CAPTION is two bits, so both must be set; a plain non-zero test would take WS_BORDER alone
// for a caption.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Only sets the source colour; the caller fills or paints. For 0xF0F0F0 each channel is 240 / 255,
// about 0.94.
void FillRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

// The pointer is stored without ownership, so the provider must stay alive while installed. Null
// brings the bitmap provider back.
IImageProvider* SetImageProvider(IImageProvider* provider) { return g_imageProvider.exchange(provider); }
IImageProvider* GetImageProvider() {
    // Bitmap handles unless the application installed another provider.
    static CBitmapImageProvider bitmaps;
    IImageProvider* p = g_imageProvider.load();
    return p ? p : &bitmaps;
}

void CKernel::DefaultNcCalcSize(CWindowRecord& rec, RECT* r) {
    // A child without a border keeps its whole rectangle as client area.
    if (rec.IsChild() && !(rec.style & WS_BORDER)) return;
    const LONG frame = FrameOf(rec.style);
    *r = r->Inflate(-frame, -frame);
    if (HasCaption(rec.style)) r->top += kCaptionHeight;
    // A window smaller than its frame and caption gets an empty client area, not an inverted one.
    // With a frame of 4 and a caption of 20, a window from 100 to 110 gives top 124 and bottom
    // 106, so bottom is raised to 124.
    if (r->bottom < r->top) r->bottom = r->top;
    if (r->right < r->left) r->right = r->left;
}

LRESULT CKernel::DefaultHitTest(CWindowRecord& rec, POINT p) {
    const RECT w = WindowRectOnScreen(rec.hwnd);
    if (!w.Contains(p)) return HTNOWHERE;
    if (ClientRectOnScreen(rec.hwnd).Contains(p)) return HTCLIENT;
    const LONG frame = FrameOf(rec.style);
    const bool left = p.x < w.left + frame, right = p.x >= w.right - frame;
    const bool top = p.y < w.top + frame, bottom = p.y >= w.bottom - frame;
    if (left || right || top || bottom) {
        if (!(rec.style & WS_THICKFRAME)) return HTBORDER;
        // Near a corner along either edge, the corner.
        const bool nearTop = p.y < w.top + kCornerGrip, nearBottom = p.y >= w.bottom - kCornerGrip;
        const bool nearLeft = p.x < w.left + kCornerGrip, nearRight = p.x >= w.right - kCornerGrip;
        if ((left && nearTop) || (top && nearLeft)) return HTTOPLEFT;
        if ((right && nearTop) || (top && nearRight)) return HTTOPRIGHT;
        if ((left && nearBottom) || (bottom && nearLeft)) return HTBOTTOMLEFT;
        if ((right && nearBottom) || (bottom && nearRight)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        return HTBOTTOM;
    }
    if (HasCaption(rec.style) && p.y < w.top + frame + kCaptionHeight) return HTCAPTION;
    return HTNOWHERE;
}

LRESULT CKernel::DefaultSysCommand(CWindowRecord& rec, UINT cmd, LPARAM lParam) {
    const HWND wnd = rec.hwnd;
    const HWND top = rec.IsChild() ? nullptr : wnd;
    if (!top) return 0;
    // The low four bits carry extra data: the mask turns SC_DRAGMOVE into SC_MOVE and SC_MAXIMIZE2
    // into SC_MAXIMIZE, while SC_SIZE has its edge there.
    switch (cmd & 0xFFF0) {
    case SC_MOVE:
        if (!rec.maximized) m_backend.BeginMoveDrag(wnd, 1, m_lastPoint, m_lastTime);
        return 0;
    case SC_SIZE:
        // Undoes the packing done for WM_NCLBUTTONDOWN: HTLEFT is 10, travels as 1 and becomes 10
        // again. The drag starts from the point and time of the last pointer input.
        if (!rec.maximized) m_backend.BeginResizeDrag(wnd, static_cast<int>(cmd & 0xF) + 9, 1, m_lastPoint, m_lastTime);
        return 0;
    case SC_MINIMIZE:
        ShowWindow(wnd, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(wnd, SW_SHOWMAXIMIZED);
        return 0;
    case SC_RESTORE:
        ShowWindow(wnd, SW_RESTORE);
        return 0;
    case SC_CLOSE:
        SendNow(wnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        (void)lParam;
        return 0;
    }
}

LRESULT CKernel::DefaultStatic(CWindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    const HWND wnd = rec.hwnd;
    const bool notify = (rec.style & SS_NOTIFY) != 0;
    auto command = [&](UINT code) {
        if (rec.parent)
            SendNow(rec.parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(rec.id), static_cast<int>(code)),
                    reinterpret_cast<LPARAM>(wnd));
    };
    switch (msg) {
    case WM_NCHITTEST:
        // A static without SS_NOTIFY lets the pointer through to its parent.
        return notify ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (notify) command(STN_CLICKED);  // on the press, before the handler returns
        return 0;
    case WM_LBUTTONDBLCLK:
        if (notify) command(STN_DBLCLK);
        return 0;
    case STM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP) return 0;
        const LPARAM old = rec.image;
        if (old == lParam) return old;  // the same picture: nothing to size or paint
        rec.image = lParam;
        SIZE size;
        IImageProvider* provider = GetImageProvider();
        // The style's low five bits hold one type number, not flags, hence the mask and the
        // comparison. The control keeps its top left corner and takes the picture's size.
        if (lParam && provider && provider->ImageSize(lParam, size) && (rec.style & 0x1F) == SS_BITMAP) {
            const RECT r = rec.rect;
            ApplyRect(rec, MakeRect(r.left, r.top, size.cx, size.cy), true);
        }
        // Looked up again by handle: the size messages above can run handlers that destroy the
        // window, so rec may be gone.
        if (CWindowRecord* now = Find(wnd)) {
            HWND top = nullptr;
            const RECT inTop = InTop(*now, &top);
            if (CWindowRecord* t = Find(top); t && now->visible) t->update.Add(inTop);
        }
        return old;
    }
    case STM_GETIMAGE:
        return rec.image;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        cairo_t* cr = BeginPaint(wnd, ps);
        IImageProvider* provider = GetImageProvider();
        if (cr && rec.image && provider) provider->DrawImage(cr, rec.image, {0, 0});
        EndPaint(wnd, ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;  // the parent's face shows through around the picture
    default:
        handled = false;
        return 0;
    }
}

LRESULT CKernel::DefaultProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return 0;
    if (rec->kind == WindowKind::Static) {
        bool handled = false;
        const LRESULT r = DefaultStatic(*rec, msg, wParam, lParam, handled);
        if (handled) return r;
    }
    if (rec->kind == WindowKind::Button) {
        if (msg == WM_LBUTTONDOWN) {
            SetCapture(wnd);
            return 0;
        }
        // Counts only while this button holds the capture, which it takes on the press. Capture
        // brings the release here even from outside, so the point is tested against the client
        // area before the parent hears of a click.
        if (msg == WM_LBUTTONUP && m_capture == wnd) {
            ReleaseCapture();
            const RECT c = MakeRect(0, 0, rec->client.Width(), rec->client.Height());
            if (c.Contains(LParamToPoint(lParam)) && rec->parent)
                SendNow(rec->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(rec->id), 0),
                        reinterpret_cast<LPARAM>(wnd));
            return 0;
        }
    }
    switch (msg) {
    case WM_NCCALCSIZE:
        DefaultNcCalcSize(*rec, reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return DefaultHitTest(*rec, LParamToPoint(lParam));
    case WM_NCACTIVATE:
        InvalidateNonClient(wnd);
        return TRUE;
    case WM_NCLBUTTONDOWN:
        if (rec->IsChild()) return 0;
        if (wParam == static_cast<WPARAM>(HTCAPTION)) {
            SendNow(wnd, WM_SYSCOMMAND, SC_DRAGMOVE, lParam);
        } else if (wParam >= static_cast<WPARAM>(HTLEFT) && wParam <= static_cast<WPARAM>(HTBOTTOMRIGHT) &&
                   (rec->style & WS_THICKFRAME)) {
            // The sizing codes run without a gap from HTLEFT, 10, to HTBOTTOMRIGHT, 17, so taking
            // 9 off gives 1 to 8, which fits the low four bits of the command.
            SendNow(wnd, WM_SYSCOMMAND, SC_SIZE + static_cast<UINT>(wParam) - 9, lParam);
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (!rec->IsChild() && wParam == static_cast<WPARAM>(HTCAPTION) && (rec->style & WS_MAXIMIZEBOX))
            SendNow(wnd, WM_SYSCOMMAND, rec->maximized ? SC_RESTORE : SC_MAXIMIZE2, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return DefaultSysCommand(*rec, static_cast<UINT>(wParam), lParam);
    case WM_CLOSE:
        Destroy(wnd);
        return 0;
    case WM_SETCURSOR: {
        // The hit code is a signed 16-bit value; without the cast a negative one such as
        // HTTRANSPARENT would read as 65535.
        const LRESULT hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        HWND top = wnd;
        for (CWindowRecord* r = rec; r && r->parent; r = Find(r->parent)) top = r->parent;
        m_backend.SetCursor(top, hit == HTCLIENT ? rec->cursor : IDC_ARROW);
        return TRUE;
    }
    case WM_GETMINMAXINFO:
    case WM_SHOWWINDOW:
    case WM_ACTIVATE:
    case WM_SIZE:
    case WM_MOVE:
    case WM_TIMER:
        return 0;
    case WM_ERASEBKGND: {
        cairo_t* cr = reinterpret_cast<cairo_t*>(wParam);
        if (!cr) return 0;
        FillRgb(cr, 0xF0F0F0);
        cairo_paint(cr);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(wnd, ps);
        EndPaint(wnd, ps);
        return 0;
    }
    case WM_NCPAINT: {
        // Non-client area that no one paints gets one fixed colour.
        if (rec->IsChild()) return 0;
        cairo_t* cr = GetDrawContext(wnd, true);
        if (!cr) return 0;
        cairo_rectangle(cr, 0, 0, rec->rect.Width(), rec->rect.Height());
        cairo_rectangle(cr, rec->client.left, rec->client.top, rec->client.Width(), rec->client.Height());
        // The client rectangle lies inside the window's and is covered twice, so the even-odd rule
        // leaves it out and only the frame around it is filled.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        FillRgb(cr, kUnpaintedFrameColour);
        cairo_fill(cr);
        ReleaseDrawContext(wnd, cr);
        return 0;
    }
    case WM_SETTEXT:
        // The text is copied, so the caller's buffer need not last; null counts as empty.
        rec->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (!rec->IsChild() && rec->nativeCreated) m_backend.SetTitle(wnd, rec->text);
        return TRUE;
    default:
        return 0;
    }
}

}  // namespace gui
