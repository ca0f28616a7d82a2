/*
 * Turns a dialog template into a window with child controls, then drives it until a result is set.
 * Both ways of opening go through Build, which sends WM_INITDIALOG while the dialog is still
 * hidden, so the first data exchange is done before anything shows. Keys, the close request and
 * buttons all funnel into WM_COMMAND, whose handlers reach EndDialog; m_bInModalLoop decides there
 * whether a loop is stopped or the window is just hidden.
 */
#include "platform/gui/Dialog.h"

#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"

namespace gui {

bool DDX_Control(CDataExchange* dx, UINT id, CWnd& control) {
    if (!dx || !dx->m_pDlgWnd) return false;
    // DoDataExchange runs on each UpdateData, so only the first pass attaches the control; later
    // passes must leave it alone.
    if (control.m_hWnd) return true;  // bound already
    return control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

CDialog::CDialog(const CDialogTemplate& dialogTemplate, CWnd* parent)
    : m_template(dialogTemplate), m_pParent(parent) {}

// Fails while a window exists, so a modeless dialog hidden by EndDialog must be destroyed before
// it can be created again.
bool CDialog::Build() {
    CKernel* k = CKernel::Get();
    if (!k || m_hWnd) return false;
    // Visibility is left to the callers, which show the window after WM_INITDIALOG has been
    // handled.
    const DWORD style = m_template.style & ~(WS_CHILD | WS_VISIBLE);
    // The template gives the client area; the frame is added around it.
    RECT client = MakeRect(DialogUnitsToPixelsX(m_template.x), DialogUnitsToPixelsY(m_template.y),
                           DialogUnitsToPixelsX(m_template.cx), DialogUnitsToPixelsY(m_template.cy));
    LONG frame = 0;
    if (style & WS_THICKFRAME) frame = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (style & DS_MODALFRAME)) frame = kDialogFrame;
    else if (style & WS_BORDER) frame = kThinBorder;
    RECT rect = client.Inflate(frame, frame);
    if ((style & WS_CAPTION) == WS_CAPTION) rect.top -= kCaptionHeight;
    // Moves the grown rectangle back so that the template's position is the window's corner, not
    // the client's. If the frame were 3 and the caption 18, a client of (100, 100)-(300, 150)
    // would grow to (97, 79)-(303, 153) and end at (100, 100)-(306, 174).
    rect = rect.Offset(client.left - rect.left, client.top - rect.top);
    const HWND owner = m_pParent ? m_pParent->m_hWnd : nullptr;
    if (!k->Create(this, 0, m_template.caption, style, rect, owner, 0, WindowKind::Dialog)) return false;
    for (const CDialogControl& c : m_template.controls) {
        WindowKind kind = WindowKind::Generic;
        if (c.kind == ControlKind::Static) kind = WindowKind::Static;
        if (c.kind == ControlKind::Button) kind = WindowKind::Button;
        if (c.kind == ControlKind::NativeChild) kind = WindowKind::NativeChild;
        const RECT r = MakeRect(DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y), DialogUnitsToPixelsX(c.cx),
                                DialogUnitsToPixelsY(c.cy));
        // Controls start without a CWnd object; DDX_Control can bind one later by id.
        k->Create(nullptr, 0, c.text, c.style | WS_CHILD | (c.visible ? WS_VISIBLE : 0), r, m_hWnd, c.id, kind);
    }
    SendMessage(WM_INITDIALOG, 0, 0);
    return m_hWnd != nullptr;
}

int CDialog::DoModal() {
    CKernel* k = CKernel::Get();
    // Reset before Build, because OnInitDialog may already call EndDialog and its result must
    // survive.
    m_bEnded = false;
    m_nResult = -1;
    if (!k) return -1;
    m_bInModalLoop = true;  // EndDialog from OnInitDialog already ends the loop
    if (!Build()) {
        m_bInModalLoop = false;
        return -1;
    }
    // The owner takes no input while its modal dialog runs.
    HWND owner = GetOwner();
    CWnd* ownerWnd = CWnd::FromHandle(owner);
    // An owner that was already disabled, for instance by another modal dialog, must stay so
    // afterwards.
    const bool ownerWasEnabled = ownerWnd && ownerWnd->IsWindowEnabled();
    if (ownerWasEnabled) k->EnableWindow(owner, false);
    if (!m_bEnded) ShowWindow(SW_SHOW);
    k->RunLoop(m_bEnded);
    m_bInModalLoop = false;
    if (ownerWasEnabled) k->EnableWindow(owner, true);
    // Read before DestroyWindow, while the handle can still be compared.
    const bool main = m_hWnd && m_hWnd == AfxGetMainWnd();
    // Handlers that ended the dialog have returned by now: destroying is safe.
    DestroyWindow();
    if (main) k->MainLoopEnded();
    return m_nResult;
}

bool CDialog::Create() {
    m_bEnded = false;
    if (!Build()) return false;
    if (m_template.style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return true;
}

bool CDialog::Create(CWnd* parent) {
    m_pParent = parent;
    return Create();
}

void CDialog::EndDialog(int result) {
    if (m_hWnd && m_hWnd == AfxGetMainWnd()) NoteMainWindowEnded();
    if (m_bInModalLoop) {
        // Only marks the loop: it ends once the handlers on the stack have returned.
        m_nResult = result;
        m_bEnded = true;
        // A loop waiting for events would not notice the flag until something else arrived.
        if (CKernel* k = CKernel::Get()) k->Backend().Wake();
        return;
    }
    m_nResult = result;
    ShowWindow(SW_HIDE);
}

bool CDialog::UpdateData(bool save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return true;
}

// An override should call this first if it uses controls bound in DoDataExchange.
BOOL CDialog::OnInitDialog() {
    UpdateData(false);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_KEYDOWN:
        // Sent as a command rather than calling OnOK directly, so a WM_COMMAND handler in a
        // derived class sees the key like a button press.
        if (wParam == VK_RETURN) SendMessage(WM_COMMAND, IDOK, 0);
        if (wParam == VK_ESCAPE) SendMessage(WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_CLOSE:
        SendMessage(WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_COMMAND:
        // A nonzero high word is a notification other than a plain click and must not close the
        // dialog.
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) OnOK();
        else if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0) OnCancel();
        return 0;
    default:
        return CWnd::DefWindowProc(msg, wParam, lParam);
    }
}

}  // namespace gui
