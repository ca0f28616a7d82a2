#include "ui/ProgressDlg.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "patch/UpdateManager.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/PaintDC.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Trace.h"
#include "ui/DialogTemplates.h"
#include "ui/ProgressText.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinHost.h"

using namespace gui;

std::atomic<CProgressDlg*> g_pProgressDlg{nullptr};

namespace {

// Where the skin draws the bar, in the dialog's client area.
constexpr ::RECT kBarRect{6, 5, 346, 19};

constexpr unsigned kScopeShift = 62;
constexpr uint64_t kBeforeMask = (uint64_t{1} << kScopeShift) - 1;

uint64_t SteadyMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

CProgressDlg* GetProgressDlg() {
    if (CProgressDlg* dlg = g_pProgressDlg.load()) return dlg;
    static std::mutex making;
    std::lock_guard lock(making);
    CProgressDlg* dlg = g_pProgressDlg.load();
    if (!dlg) {
        dlg = new CProgressDlg(nullptr);
        g_pProgressDlg = dlg;
    }
    return dlg;
}

void DeleteProgressDlg() { delete g_pProgressDlg.exchange(nullptr); }

CProgressDlg::CProgressDlg(CWnd* parent)
    : CSkinDialog(DialogTemplateById(kProgressTemplate), parent), m_rate(SteadyMilliseconds) {}

CProgressDlg::~CProgressDlg() = default;

bool CProgressDlg::CreateWindowFor(CWnd* parent) { return Create(parent); }

BOOL CProgressDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetCaption("", 0);
    m_nPercent = m_nPrevPercent = 0;
    m_dcBuffer.CreateCompatibleDC(nullptr);
    const gui::RECT client = GetClientRect();
    {
        CClientDC window(this);  // for the window's scale, so that the face stays crisp
        m_bmpBuffer.CreateCompatibleBitmap(&window, client.Width(), client.Height());
    }
    m_dcBuffer.SetBkMode(TRANSPARENT);
    m_dcBuffer.SetTextColor(RGB(255, 255, 255));
    m_dcBuffer.SelectObject(&m_bmpBuffer);
    if (g_pBrush) {
        ui::CSkinDC skin(m_dcBuffer);
        g_pBrush->SetDefaultFont(&skin);
    }
    m_hShared = GetSafeHwnd();
    return TRUE;
}

void CProgressDlg::OnDestroy() {
    m_hShared = nullptr;
    Default();
}

void CProgressDlg::SetPercent(int percent) {
    // A server that sends more than it announced must not push the bar past its end.
    percent = std::clamp(percent, 0, 100);
    m_nPrevPercent = m_nPercent;
    m_nPercent = percent;
    if (!m_bShown) {
        CenterWindow();
        Invalidate(false);
        ShowWindow(SW_SHOWNORMAL);  // counts it and disables the main window
        // The face is on the window's surface before the window system first shows it,
        // whatever the loop does next: a window that maps before its first paint shows
        // nothing until then.
        UpdateWindow();
        return;
    }
    if (percent != m_nPrevPercent) Invalidate(false);
    ShowWindow(SW_SHOWNORMAL);
}

void CProgressDlg::SetStatusText(const std::string& text) {
    {
        std::lock_guard lock(m_statusLock);
        m_strStatus = text;
    }
    // From the worker too: the kernel carries the repaint over to the UI thread, and a
    // window that is gone is left alone.
    if (CKernel* k = CKernel::Get(); k && m_hShared.load()) k->Invalidate(m_hShared.load(), nullptr, false);
}

std::string CProgressDlg::StatusText() const {
    std::lock_guard lock(m_statusLock);
    return m_strStatus;
}

void CProgressDlg::Close() {
    CKernel* k = CKernel::Get();
    if (!k) return;
    // Reaches the UI thread as a synchronous call behind what the caller posted before.
    k->CallOnUiThread([this] {
        CSkinDialog::OnCancel();  // uncounts and hides, when it is shown
        // The next job's dialog begins without this one's figures.
        OnScope(gui::ProgressScope::None, 0, 0);
        return LRESULT{0};
    });
}

void CProgressDlg::StopJob() {
    if (m_pManager) m_pManager->StopUpdate();
    // StopUpdate closes the dialog it runs the job with; one shown without a job (or
    // for another manager) closes here.
    if (!m_pManager || m_pManager->m_pProgressWnd != this) Close();
}

void CProgressDlg::OnCancel() { StopJob(); }

void CProgressDlg::SetScope(gui::ProgressScope scope, uint64_t before, uint64_t all) {
    const WPARAM packed =
        static_cast<WPARAM>(static_cast<uint64_t>(scope) << kScopeShift | (before & kBeforeMask));
    const HWND wnd = m_hShared.load();
    // Behind the progress the same thread posted before: the figures stay in step.
    if (wnd) {
        gui::PostMessage(wnd, WM_PROGRESS_SCOPE, packed, static_cast<LPARAM>(all & kBeforeMask));
        return;
    }
    // A dialog without a window shows nothing; only one made without a kernel (and so
    // without threads of its own) takes the scope at once.
    if (!CKernel::Get()) OnScope(scope, before, all);
}

void CProgressDlg::OnScope(gui::ProgressScope scope, uint64_t before, uint64_t all) {
    // The next package of the same downloads goes on with the same speed.
    const bool sameTransfers =
        scope == gui::ProgressScope::Bytes && m_scope == scope && m_nAll == all;
    if (!sameTransfers) m_rate.Reset();
    m_scope = scope;
    m_nBefore = before;
    m_nAll = all;
    if (scope == gui::ProgressScope::None)
        SetDetail("");
    else if (scope == gui::ProgressScope::Bytes)
        SetDetail(BytesLine(before, all, m_rate.BytesPerSecond(), m_rate.SecondsLeft()));
}

void CProgressDlg::SetDetail(std::string detail) {
    if (detail == m_strDetail) return;
    m_strDetail = std::move(detail);
    if (GetSafeHwnd()) Invalidate(false);
}

LRESULT CProgressDlg::OnProgress(uint32_t done, uint32_t total) {
    if (total == 0) return 0;
    const uint64_t p64 = done == total ? 100 : static_cast<uint64_t>(done) * 100 / total;
    const int p = static_cast<int>(std::min<uint64_t>(p64, 100));
    // A transfer still posts after a stop request; a dialog the stop hid stays hidden.
    if (!m_bShown && m_pManager && m_pManager->m_bAbort.load()) return 1;
    if (m_scope == gui::ProgressScope::Files) {
        SetDetail(FilesLine(done, total));
    } else if (m_scope == gui::ProgressScope::Bytes) {
        const uint64_t overall = std::min<uint64_t>(m_nBefore + std::min(done, total), m_nAll);
        m_rate.Note(overall, m_nAll);
        SetDetail(BytesLine(overall, m_nAll, m_rate.BytesPerSecond(), m_rate.SecondsLeft()));
    }
    if (p == m_nPercent) return 1;
    os::OutputDebugString(std::to_string(p) + "%\n");
    SetPercent(p);
    return 1;
}

LRESULT CProgressDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_UPDATE_PROGRESS:
        return OnProgress(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    case WM_PROGRESS_IGNORED:
        return 0;
    case WM_PROGRESS_SCOPE:
        OnScope(static_cast<gui::ProgressScope>(static_cast<uint64_t>(wParam) >> kScopeShift),
                static_cast<uint64_t>(wParam) & kBeforeMask, static_cast<uint64_t>(lParam));
        return 0;
    case WM_PROGRESS_STOP:
        StopJob();
        return 0;
    default:
        return CSkinDialog::OnMessage(msg, wParam, lParam);
    }
}

void CProgressDlg::OnPaint() {
    CPaintDC dc(this);
    if (!dc.IsValid()) return;
    if (g_pBrush) {
        ui::CSkinDC skin(m_dcBuffer);
        std::string status = StatusText();
        g_pBrush->DrawProgressBar(&skin, kBarRect, m_nPercent, status, 0);
        g_pBrush->DrawProgressDetail(&skin, kBarRect, m_strDetail);
    }
    const gui::RECT client = GetClientRect();
    dc.BitBlt(0, 0, client.Width(), client.Height(), &m_dcBuffer, 0, 0, SRCCOPY);
}

void CProgressDlg::OnSize(UINT, int, int) {
    Default();
    if (!g_pBrush) return;
    ui::CSkinWindow window(*this);
    g_pBrush->SetWindowRgn(&window, 1);
}

void CProgressDlg::OnLButtonDown(UINT, gui::POINT) {
    // Dragged by any point, as if by a caption.
    SendMessage(WM_SYSCOMMAND, SC_DRAGMOVE, 0);
    Default();
}

void CProgressDlg::OnNcCalcSize(BOOL, gui::RECT*) { Default(); }
