/*
 * Draws a skinned frame and four caption buttons outside the client area and turns mouse messages
 * into button states and window commands. OnNcPaint has the skin fill the button rectangles; the
 * mouse handlers bring the pointer into the same window coordinates, hit-test those rectangles,
 * change states through DrawCaptionButtons and act on the release. A press captures the mouse, so
 * later moves and the release arrive as client messages. Shows and closes keep a count shared by
 * all skin dialogs, which decides when an owner is enabled again.
 */
#include "ui/SkinDialog.h"

#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/WindowDC.h"
#include "ui/DialogTemplates.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinHost.h"
#include "ui/SkinIds.h"

using namespace gui;

namespace {

constexpr LONG kBandHeight = 28;  // the skin's caption band, frame included
constexpr int kCell = skin_ids::kCaptionCell;
constexpr LONG kLargeWidth = 795, kLargeHeight = 530;
constexpr LONG kSmallWidth = 345, kSmallHeight = 490;

// A 345 by 490 window on a 1920 by 1080 screen lands at 787, 295.
gui::RECT Centred(LONG width, LONG height, int32_t screenWidth, int32_t screenHeight) {
    // Divisions truncate toward zero, as they would on a screen smaller than the window.
    return MakeRect((screenWidth - width) / 2, (screenHeight - height) / 2, width, height);
}

void EnableOwner(HWND owner, bool enable) {
    if (CKernel* k = CKernel::Get(); k && owner) k->EnableWindow(owner, enable);
}

}  // namespace

CSkinDialog::CSkinDialog(CWnd* parent) : CSkinDialog(DialogTemplateById(g_nSkinDialogTemplate), parent) {}

CSkinDialog::CSkinDialog(const CDialogTemplate& dialogTemplate, CWnd* parent) : CDialog(dialogTemplate, parent) {
    // A left edge of -1 means that no rectangle is remembered for that size yet; ToggleSize then
    // centres the window.
    m_rcLarge.left = -1;
    m_rcSmall.left = -1;
    m_nFrameHeight = GetSystemMetrics(SM_CYFRAME);
    m_nCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
}

// Bit i of the mask shows button i. A mask of 0 also turns off all frame painting in OnNcPaint.
void CSkinDialog::SetCaption(const std::string& text, uint32_t mask) {
    SetWindowText(text);
    m_nButtonMask = mask;
    m_bNoFrame = mask == 0 ? 1 : 0;
}

int CSkinDialog::HitTestCaptionButton(gui::POINT p) const {
    for (int i = 0; i < 4; ++i)
        if ((m_nButtonMask & (1u << i)) && m_rcButton[static_cast<size_t>(i)].Contains(p)) return i;
    return -1;
}

BOOL CSkinDialog::IsSkinDialogAlone() { return g_nShownSkinDialogs < 2 ? TRUE : FALSE; }

// The client area starts one frame width in and 28 down from the window's corner; OnNcCalcSize
// keeps the 28 true.
gui::POINT CSkinDialog::ClientToWindowPoint(gui::POINT client) const { return {client.x + m_nFrameHeight, client.y + kBandHeight}; }

gui::POINT CSkinDialog::ScreenToWindowPoint(gui::POINT screen) const { return ClientToWindowPoint(ScreenToClient(screen)); }

// The strip holds groups of four cells, one cell for each state. A maximised window's maximise
// button uses group 4, so state 2 is cell 2 + 4 * 4 = 18.
int CSkinDialog::ButtonCell(int i) const {
    int group = i;
    if (i == kMaximize) group = IsZoomed() ? 4 : 1;
    if (i == kSizeToggle) group = m_rcWindow.Width() < 346 ? 3 : 5;
    return m_nButtonState[static_cast<size_t>(i)] + 4 * group;
}

void CSkinDialog::RepaintButton(int i) {
    if (!m_bBitmapsReady || !(m_nButtonMask & (1u << i))) return;
    CScopedSelectObject<CBitmap> strip(m_dcButtons, &m_bmpButtons);
    // A window DC, because the button rectangles count from the window's corner and lie outside
    // the client area.
    CWindowDC dc(this);
    const gui::RECT& r = m_rcButton[static_cast<size_t>(i)];
    dc.BitBlt(r.left, r.top, kCell, kCell, &m_dcButtons, ButtonCell(i) * kCell, 0, SRCCOPY);
}

void CSkinDialog::Reset() {
    for (int i = 0; i < 4; ++i) {
        int32_t& s = m_nButtonState[static_cast<size_t>(i)];
        if (s == kPressed || s == kHot) {
            s = kNormal;
            RepaintButton(i);
        }
    }
}

// Moves the button states on and repaints only what changed, except for Repaint, which redraws
// all. No event here leaves the disabled state.
void CSkinDialog::DrawCaptionButtons(ButtonEvent event, int index) {
    if (event == ButtonEvent::Repaint) {
        for (int i = 0; i < 4; ++i) {
            int32_t& s = m_nButtonState[static_cast<size_t>(i)];
            if (s != kDisabled) s = kNormal;
            RepaintButton(i);
        }
        return;
    }
    if (index < 0 || index > 3) {
        // The pointer is off the buttons, so a hot or pressed one falls back to normal.
        if (event != ButtonEvent::Press) Reset();
        return;
    }
    int32_t& s = m_nButtonState[static_cast<size_t>(index)];
    switch (event) {
    case ButtonEvent::Press:
        if (s == kDisabled) return;
        s = kPressed;
        RepaintButton(index);
        return;
    case ButtonEvent::Hover:
        if (s == kHot || s == kDisabled) return;
        s = kHot;
        RepaintButton(index);
        // The pointer can pass straight from one button to another, so the one it left is cleared
        // here.
        for (int i = 0; i < 4; ++i) {
            int32_t& o = m_nButtonState[static_cast<size_t>(i)];
            if (i != index && (o == kPressed || o == kHot)) {
                o = kNormal;
                RepaintButton(i);
            }
        }
        return;
    case ButtonEvent::Release:
        if (s != kPressed) return;
        s = kNormal;
        RepaintButton(index);
        return;
    // Sliding off a held button resets it; sliding back on presses it again.
    case ButtonEvent::CapturedMove:
        if (s == kPressed || s == kDisabled) return;
        s = kPressed;
        RepaintButton(index);
        return;
    case ButtonEvent::Repaint:
        return;
    }
}

void CSkinDialog::OnSizeModeChanged(BOOL) {}

void CSkinDialog::OnCaptionButton(int index) {
    if (index < 0) return;
    if (index > 3) {
        Default();
        return;
    }
    // OnLButtonUp calls this for whatever button it hits, so the disabled state must be tested
    // here as well.
    if (m_nButtonState[static_cast<size_t>(index)] == kDisabled) return;
    switch (index) {
    case kClose:
        SendMessage(WM_CLOSE);
        break;
    case kMaximize:
        ShowWindow(IsZoomed() ? SW_RESTORE : SW_SHOWMAXIMIZED);
        break;
    case kMinimize:
        ShowWindow(SW_MINIMIZE);
        break;
    case kSizeToggle:
        ToggleSize();
        break;
    }
}

// A width above 345 counts as large. The current rectangle is remembered for its size, and the
// other size's remembered one is used next.
void CSkinDialog::ToggleSize() {
    m_rcWindow = GetWindowRect();
    gui::RECT next;
    if (m_rcWindow.Width() > kSmallWidth) {
        // Leaves the maximised state before the new size is set. The rectangle was read earlier,
        // so the maximised one is remembered.
        if (IsZoomed()) {
            ShowWindow(SW_HIDE);
            ShowWindow(SW_SHOWNORMAL);
        }
        m_rcLarge = m_rcWindow;
        next = m_rcSmall.left != -1 ? m_rcSmall : Centred(kSmallWidth, kSmallHeight, m_nScreenWidth, m_nScreenHeight);
    } else {
        m_rcSmall = m_rcWindow;
        next = m_rcLarge.left != -1 ? m_rcLarge : Centred(kLargeWidth, kLargeHeight, m_nScreenWidth, m_nScreenHeight);
    }
    m_nButtonState[kMaximize] = kDisabled;
    if (m_nScreenWidth <= kLargeWidth) {
        SetWindowPos(0, -2, kLargeWidth, kLargeHeight, SWP_NOZORDER);
        BringWindowToTop();
    } else {
        SetWindowPos(next.left, next.top, next.Width(), next.Height(), SWP_NOZORDER);
    }
    OnSizeModeChanged(next.Width() > kSmallWidth ? TRUE : FALSE);
}

BOOL CSkinDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // With a caption of 30 and a frame of 4 this is 30 + 4 - 28 = 6. OnNcCalcSize raises the top
    // by 6, and the default's 34 then puts the client area at 28.
    m_nCaptionTrim = m_nCaptionHeight + m_nFrameHeight - kBandHeight;
    m_dcButtons.CreateCompatibleDC(nullptr);
    // Both bitmaps must load; otherwise RepaintButton draws nothing.
    if (m_bmpButtons.LoadBitmap(skin_ids::kCaptionButtons)) m_bBitmapsReady = m_bmpTitle.LoadBitmap(skin_ids::kTitle) ? 1 : 0;
    m_rcWindow = GetWindowRect();
    return TRUE;
}

// With three dialogs shown, closing one leaves 2 and its owner stays disabled; closing the next
// leaves 1 and its owner is enabled.
void CSkinDialog::Uncount() {
    m_bShown = 0;
    --g_nShownSkinDialogs;
    // The owner disabled at the show is enabled again here, rather than waiting for an
    // activation that some window managers never send.
    if (g_nShownSkinDialogs < 2) EnableOwner(GetOwner(), true);
}

void CSkinDialog::OnOK() {
    if (!m_bShown) return;
    Uncount();
    CDialog::OnOK();
}

void CSkinDialog::OnCancel() {
    // Closing may be asked of a hidden dialog, as the progress dialog's Close does; without this
    // test the count would drop twice.
    if (!m_bShown) return;
    Uncount();
    CDialog::OnCancel();
}

void CSkinDialog::OnNcPaint() {
    // Refreshed even without a frame; ButtonCell reads the width from it.
    m_rcWindow = GetWindowRect();
    if (m_bNoFrame) return;
    if (g_pBrush) {
        ui::CSkinWindow window(*this);
        g_pBrush->DrawFrame(&window);
        g_pBrush->DrawTitle(&window, skin_ids::kTitle);
        static_assert(sizeof(::RECT) == sizeof(gui::RECT), "the skin writes the kernel's rectangles");
        ::RECT* buttons[4];
        for (size_t i = 0; i < 4; ++i) buttons[i] = reinterpret_cast<::RECT*>(&m_rcButton[i]);
        g_pBrush->DrawSysBtn(&window, buttons, static_cast<int>(m_nButtonMask));
    }
    // Comes after DrawSysBtn, which sets the rectangles that the buttons are drawn into.
    DrawCaptionButtons(ButtonEvent::Repaint, -1);
}

// Default is left out, since it would paint the system's caption over the skin.
BOOL CSkinDialog::OnNcActivate(BOOL) { return TRUE; }

void CSkinDialog::OnNcCalcSize(BOOL, gui::RECT* rect) {
    if (m_nCaptionTrim != 0 && rect) rect->top -= m_nCaptionTrim;
    Default();
}

// The sides and bottom corners become client area, so they offer no resizing; the whole top edge
// drags like a caption.
LRESULT CSkinDialog::SkinBorderHit(LRESULT hit, bool bottomIsClient) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        return HTCLIENT;
    case HTBOTTOM:
        return bottomIsClient ? HTCLIENT : hit;
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
        return HTCAPTION;
    default:
        return hit;
    }
}

LRESULT CSkinDialog::OnNcHitTest(gui::POINT) { return SkinBorderHit(Default(), true); }

void CSkinDialog::OnNcLButtonDown(UINT, gui::POINT screen) {
    const int i = HitTestCaptionButton(ScreenToWindowPoint(screen));
    if (i >= 0) {
        DrawCaptionButtons(ButtonEvent::Press, i);
        // Capture brings the release here even when the pointer has left the window. Default is
        // skipped so that the system starts no drag.
        SetCapture();
        return;
    }
    if (IsZoomed()) {
        SetCapture();  // a maximised window is not dragged
        return;
    }
    Default();
}

void CSkinDialog::OnNcMouseMove(UINT, gui::POINT screen) {
    DrawCaptionButtons(ButtonEvent::Hover, HitTestCaptionButton(ScreenToWindowPoint(screen)));
    Default();
}

void CSkinDialog::OnMouseMove(UINT, gui::POINT client) {
    DrawCaptionButtons(ButtonEvent::CapturedMove, HitTestCaptionButton(ClientToWindowPoint(client)));
    Default();
}

void CSkinDialog::OnLButtonUp(UINT, gui::POINT client) {
    const int i = HitTestCaptionButton(ClientToWindowPoint(client));
    DrawCaptionButtons(ButtonEvent::Release, i);
    OnCaptionButton(i);  // the button under the pointer now, whichever was pressed
    ReleaseCapture();
    Default();
}

void CSkinDialog::OnSysCommand(UINT cmd, LPARAM) {
    // The caption double click maximises, which the size toggle ruled out.
    if (cmd == SC_MAXIMIZE2 && m_nButtonState[kMaximize] == kDisabled) return;
    Default();
}

void CSkinDialog::OnShowWindow(BOOL show, UINT) {
    Default();
    // A dialog already counted is not counted again, for instance when ToggleSize hides and shows
    // it.
    if (!show || m_bShown) return;
    m_bShown = 1;
    ++g_nShownSkinDialogs;
    EnableOwner(GetOwner(), false);
}

// Claims the background as erased, so none is painted before the skin draws, which avoids flicker.
BOOL CSkinDialog::OnEraseBkgnd(cairo_t*) { return TRUE; }
