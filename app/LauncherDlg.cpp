#include "app/LauncherDlg.h"

#include "app/HandCursor.h"

#include <utility>

#include "config/FixedNames.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/PaintDC.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Clock.h"
#include "platform/os/Profile.h"
#include "platform/os/Trace.h"
#include "ui/DialogTemplates.h"
#include "ui/ProgressDlg.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinHost.h"
#include "ui/SkinIds.h"

using namespace gui;

// CLauncherApp::InitInstance sets this, not the constructor. The activation listener takes null as
// not ready and tries again later.
CLauncherDlg* g_pMainDlg = nullptr;

namespace {

// The width is also the dividing line between the two window forms: OnNcHitTest and OnPaint treat
// anything wider than 345 as the large one. The height is also the smallest the window can be
// dragged to.
constexpr LONG kCompactWidth = 345, kCompactHeight = 490;
// Client-area places the paint and the pointer use.
constexpr gui::RECT kListArea{563, 150, 713, 400};
constexpr gui::RECT kScrollTrack{746, 162, 766, 218};
constexpr gui::RECT kNoticeLabel{250, 200, 300, 220};
constexpr gui::POINT kKeptCorner{345, 47};

// The zero width and height are ignored because of SWP_NOSIZE, so this places a picture without
// setting its size.
void Load(CImageButton& button, const skin_ids::ButtonLooks& looks, int x, int y) {
    button.LoadBitmaps(looks.normal, looks.hot, looks.pressed, looks.disabled, looks.highlight);
    button.SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    button.SetEnabled(TRUE);
}

}  // namespace

CLauncherDlg::CLauncherDlg(Services services)
    : CSkinDialog(DialogTemplateById(kMainTemplate), nullptr), m_services(std::move(services)) {}

// The global is cleared only if it still points here, so destroying one dialog cannot unhook
// another.
CLauncherDlg::~CLauncherDlg() {
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

// One table serves both the binding in DoDataExchange and the lookup in Button. It is built anew
// on each call and its pointers lead into this object, so they must not outlive the dialog.
std::array<std::pair<UINT, CImageButton*>, 16> CLauncherDlg::Pictures() {
    return {{{IDC_START, &m_btnStart},
             {IDC_SCROLL_UP, &m_btnScrollUp},
             {IDC_SCROLL_DOWN, &m_btnScrollDown},
             {IDC_MARKED_0, &m_btnMarked[0]},
             {IDC_MARKED_1, &m_btnMarked[1]},
             {IDC_MARKED_2, &m_btnMarked[2]},
             {IDC_UNMARKED_0, &m_btnUnmarked[0]},
             {IDC_UNMARKED_1, &m_btnUnmarked[1]},
             {IDC_UNMARKED_2, &m_btnUnmarked[2]},
             {IDC_UP_ON, &m_btnUpOn},
             {IDC_UP_OFF, &m_btnUpOff},
             {IDC_DOWN_ON, &m_btnDownOn},
             {IDC_DOWN_OFF, &m_btnDownOff},
             {IDC_SPARE_0, &m_btnSpare[0]},
             {IDC_SPARE_1, &m_btnSpare[1]},
             {IDC_SPARE_2, &m_btnSpare[2]}}};
}

void CLauncherDlg::DoDataExchange(CDataExchange* dx) {
    for (auto& [id, button] : Pictures()) DDX_Control(dx, id, *button);
    DDX_Control(dx, IDC_NOTICE, m_web);
}

CImageButton& CLauncherDlg::Button(UINT id) {
    for (auto& [control, button] : Pictures())
        if (control == id) return *button;
    // A reference cannot be null, so an id outside the table yields the Start button; the caller
    // cannot tell this from a real match.
    return m_btnStart;
}

void CLauncherDlg::SetUpPictures() {
    Load(m_btnStart, skin_ids::kStartLooks, 572, 289);
    Load(m_btnScrollUp, skin_ids::kScrollUpLooks, 746, 143);
    Load(m_btnScrollDown, skin_ids::kScrollDownLooks, 746, 218);
    // The marked and unmarked pictures of a row lie on the same spot, 20 pixels further down per
    // row (170, 190, 210), so one of each pair has to be hidden. The on and off pictures of the
    // scroll indicators share places in the same way.
    for (int r = 0; r < 3; ++r) {
        Load(m_btnMarked[static_cast<size_t>(r)], skin_ids::kMarkedLooks, 555, 170 + 20 * r);
        Load(m_btnUnmarked[static_cast<size_t>(r)], skin_ids::kUnmarkedLooks, 555, 170 + 20 * r);
    }
    for (CImageButton& b : m_btnMarked) b.ShowWindow(SW_HIDE);
    Load(m_btnUpOn, skin_ids::kUpOnLooks, 647, 159);
    Load(m_btnUpOff, skin_ids::kUpOffLooks, 647, 159);
    Load(m_btnDownOn, skin_ids::kDownOnLooks, 647, 224);
    Load(m_btnDownOff, skin_ids::kDownOffLooks, 647, 224);
    m_btnUpOn.ShowWindow(SW_HIDE);
    m_btnDownOn.ShowWindow(SW_HIDE);
}

void CLauncherDlg::SetMainAreas() {
    // Left greater than right, as the skin has always been given them.
    m_rcMainBtn[0] = gui::RECT{655, 170, 570, 185};
    m_rcMainBtn[1] = gui::RECT{655, 190, 570, 205};
    // Lets OnSize set the areas again from now on; size messages that arrive before this point
    // leave them alone.
    m_bAreasSet = true;
}

// Rows are places on the screen, regions are list entries: with FirstRegion() at 2, row 1 shows
// the mark of region 3. With two regions, row 2 has nothing to show and loses both its pictures.
void CLauncherDlg::UpdateRowLooks() {
    for (int r = 0; r < 3; ++r) {
        const auto i = static_cast<size_t>(r);
        if (r >= m_servers.RegionCount()) {
            m_btnMarked[i].ShowWindow(SW_HIDE);
            m_btnUnmarked[i].ShowWindow(SW_HIDE);
            continue;
        }
        const bool marked = m_servers.IsMarked(m_servers.FirstRegion() + r);
        m_btnMarked[i].ShowWindow(marked ? SW_SHOW : SW_HIDE);
        m_btnUnmarked[i].ShowWindow(marked ? SW_HIDE : SW_SHOW);
    }
}

void CLauncherDlg::UpdateScrollIndicators() {
    const int count = m_servers.RegionCount();
    // Three regions fit without scrolling, so the indicators keep the off look from SetUpPictures.
    // With five regions the first one shown runs from 0 to 2: up lights from 1 on, down at 0 and
    // 1.
    if (count <= 3) return;
    const bool up = m_servers.FirstRegion() >= 1;
    const bool down = m_servers.FirstRegion() < count - 3;
    m_btnUpOn.ShowWindow(up ? SW_SHOW : SW_HIDE);
    m_btnUpOff.ShowWindow(up ? SW_HIDE : SW_SHOW);
    m_btnDownOn.ShowWindow(down ? SW_SHOW : SW_HIDE);
    m_btnDownOff.ShowWindow(down ? SW_HIDE : SW_SHOW);
}

// The thumb has 52 pixels of travel, shared among the scroll positions. Five regions give steps of
// 26, so y is 160, 186 or 212; ten give 52 / 7 = 7 after rounding down, so the last position is
// 209. The early return also keeps the divisor above zero.
int CLauncherDlg::ThumbY() const {
    const int count = m_servers.RegionCount();
    if (count <= 3) return -1;
    return 160 + m_servers.FirstRegion() * (52 / (count - 3));
}

BOOL CLauncherDlg::OnInitDialog() {
    if (m_services.mainWindow) SetMainWindow(m_hWnd);
    CSkinDialog::OnInitDialog();
    m_servers.m_nHoverRow = -1;
    SetCaption(cfg::kLauncherTitle, 5);
    SetUpPictures();

    const gui::RECT compact = MakeRect((m_nScreenWidth - kCompactWidth) / 2, (m_nScreenHeight - kCompactHeight) / 2,
                                       kCompactWidth, kCompactHeight);
    SetWindowPos(compact.left, compact.top, compact.Width(), compact.Height(), SWP_NOZORDER);
    m_rcWindow = compact;
    SetMainAreas();

    // The skin's font measures the region names the list shows.
    CClientDC window(this);
    ui::CSkinDC skinWindow(window);
    if (g_pBrush) g_pBrush->SetDefaultFont(&skinWindow);

    // Read before the refresh, which replaces the file.
    const int stored = os::GetPrivateProfileInt("common", "SERVERID", -1, cfg::kConfigPath);
    int refresh = 0;
    if (m_services.refreshServerList) refresh = m_services.refreshServerList();
    else if (m_services.manager) refresh = m_services.manager->RefreshServerList();
    if (refresh < 0) {  // the player gave up waiting: the launcher ends unshown
        EndDialog(IDCANCEL);
        return TRUE;
    }
    const bool refreshed = refresh == 1;
    const bool loaded =
        refreshed && m_servers.LoadServerList([&window](const std::string& name) {
            return static_cast<int>(window.GetTextExtent(name).cx);
        });
    if (loaded) {
        os::WritePrivateProfileString("common", "SERVERID", std::to_string(stored).c_str(), cfg::kConfigPath);
        m_servers.InitialSelection(stored);
        UpdateRowLooks();
        UpdateScrollIndicators();
        InvalidateList();
    } else {
        for (CImageButton& b : m_btnMarked) b.ShowWindow(SW_HIDE);
        for (CImageButton& b : m_btnUnmarked) b.ShowWindow(SW_HIDE);
        m_btnStart.SetEnabled(FALSE);
    }

    if (m_servers.Notice()[0] != '\0' && m_bNoticePending) {
        m_bNoticePending = 0;
        m_web.Navigate(m_servers.Notice());
        m_web.MoveWindow(MakeRect(20, 24, 500, 440), true);
        m_web.ShowWindow(SW_SHOW);
    }

    m_nBackground = static_cast<int32_t>((m_services.tickCount ? m_services.tickCount() : os::TimeGetTime()) % 3);
    if (m_services.progress) m_services.progress->CreateWindowFor(this);
    SetProp(cfg::kLauncherTitle, 1);
    OnCaptionButton(kSizeToggle);
    ShowWindow(SW_SHOWNORMAL);
    SetTimer(kBlinkStartTimer, 1000);
    m_nBlinkCount = 1;
    return TRUE;
}

void CLauncherDlg::OnCancel() { CDialog::OnCancel(); }

void CLauncherDlg::OnStart() {
    if (m_services.checkGameProcess && m_services.checkGameProcess() == 0) {
        AfxMessageBox("\"Skyvault.exe\" is already running.", MB_OK);
        return;
    }
    if (m_servers.RegionCount() == 0) return;
    CProgressDlg* progress = m_services.progress;
    // A job still running behind a dialog hidden with Enter: show it again, start nothing.
    if (m_services.manager && m_services.manager->m_pThread.load() && progress && progress->GetSafeHwnd()) {
        progress->SetPercent(progress->Percent());
        return;
    }
    const int r = m_servers.ChosenRegion();
    os::WritePrivateProfileString("common", "SERVERID", std::to_string(r).c_str(), cfg::kConfigPath);
    const ServerInfo* s = m_servers.Server(r);
    if (!s || !m_services.manager) return;
    m_services.manager->SetLaunchServer(s->ftpUrl, s->ftpId, s->ftpPassword, s->serverIp, s->serverPort, s->httpUrl,
                                        s->serverIpEx, s->name);
    if (progress) progress->SetPercent(0);
    m_services.manager->StartUpdate(false, progress);
}

BOOL CLauncherDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == STN_CLICKED) {
        switch (id) {
        case IDC_START: OnStart(); return TRUE;
        case IDC_UNMARKED_0: ChangeMark(0); return TRUE;
        case IDC_UNMARKED_1: ChangeMark(1); return TRUE;
        case IDC_UNMARKED_2: ChangeMark(2); return TRUE;
        case IDC_MARKED_0:
        case IDC_MARKED_1:
        case IDC_MARKED_2: ChangeMark(-1); return TRUE;
        case IDC_SCROLL_UP: Scroll(false); return TRUE;
        case IDC_SCROLL_DOWN: Scroll(true); return TRUE;
        default: break;
        }
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

void CLauncherDlg::ChangeMark(int row) {
    if (row < 0) m_servers.ClearMark();
    else m_servers.MarkRow(row);
    UpdateRowLooks();
    // The rows' chosen look goes with the mark.
    InvalidateList();
}

void CLauncherDlg::Scroll(bool down) {
    if (down) m_servers.ScrollDown();
    else m_servers.ScrollUp();
    if (m_servers.RegionCount() > 3) {
        UpdateScrollIndicators();
        UpdateRowLooks();
    }
    InvalidateList();
}

void CLauncherDlg::InvalidateList() {
    InvalidateRect(&kListArea, true);
    InvalidateRect(&kScrollTrack, true);
    for (int row = 0; row < 3; ++row) InvalidateRow(row);
}

void CLauncherDlg::MoveMark(int step) {
    if (!m_servers.MoveMark(step)) return;
    UpdateRowLooks();
    UpdateScrollIndicators();
    InvalidateList();
}

gui::RECT CLauncherDlg::FocusRect(Focus focus) {
    // Around the mark buttons and the rows; around the Start button's picture.
    return focus == Focus::List ? gui::RECT{552, 165, 728, 228} : gui::RECT{572, 289, 722, 335};
}

void CLauncherDlg::InvalidateFocus() {
    // The frame lies up to 3 pixels outside its rectangle.
    const gui::RECT r = FocusRect(m_focus);
    const gui::RECT around{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
    InvalidateRect(&around, true);
}

void CLauncherDlg::OnKeyDown(UINT vk) {
    switch (vk) {
    case VK_UP: MoveMark(-1); return;
    case VK_DOWN: MoveMark(1); return;
    case VK_RETURN:
    case VK_SPACE: OnStart(); return;
    case VK_TAB:
        // Two places: Tab and Shift+Tab both go to the other one.
        if (m_bFocusShown) InvalidateFocus();
        m_focus = m_focus == Focus::List ? Focus::Start : Focus::List;
        m_bFocusShown = true;
        InvalidateFocus();
        return;
    default: Default(); return;
    }
}

LRESULT CLauncherDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sent by the activation listener when a second launcher asks. A minimised window is restored;
    // one that is not is brought to the front.
    if (msg == WM_ACTIVATE_INSTANCE) {
        if (IsIconic()) ShowWindow(SW_RESTORE);
        else SetForegroundWindow();
        return 1;
    }
    return CSkinDialog::OnMessage(msg, wParam, lParam);
}

void CLauncherDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case kBlinkStartTimer:
        KillTimer(kBlinkStartTimer);
        SetTimer(kBlinkStepTimer, 200);
        m_btnStart.ShowHighlight();
        break;
    case kBlinkStepTimer:
        if (m_nBlinkCount % 2) m_btnStart.ShowNormal();
        else m_btnStart.ShowHighlight();
        if (m_nBlinkCount > 4) {
            KillTimer(kBlinkStepTimer);
            SetTimer(kBlinkPauseTimer, 200);
        }
        ++m_nBlinkCount;
        break;
    case kBlinkPauseTimer:
        m_nBlinkCount = 1;
        KillTimer(kBlinkPauseTimer);
        SetTimer(kBlinkStartTimer, 3000);
        m_btnStart.ShowNormal();
        break;
    case kPointerOnButtonTimer:
        m_nBlinkCount = 0;
        KillTimer(kBlinkStartTimer);
        KillTimer(kBlinkStepTimer);
        KillTimer(kBlinkPauseTimer);
        KillTimer(kPointerOnButtonTimer);
        // The pointer went from a row straight onto a button: the window saw no move
        // off the row, so the hover ends here.
        if (m_servers.m_nHoverRow >= 0) {
            const int old = m_servers.m_nHoverRow;
            m_servers.m_nHoverRow = -1;
            InvalidateRow(old);
        }
        break;
    default:
        break;
    }
}

void CLauncherDlg::OnActivate(UINT state, HWND other, BOOL minimized) {
    CSkinDialog::OnActivate(state, other, minimized);
    // The way the window becomes usable again after a job that ended without a launch.
    EnableWindow(IsSkinDialogAlone() != FALSE);
}

void CLauncherDlg::OnSize(UINT type, int cx, int cy) {
    CSkinDialog::OnSize(type, cx, cy);
    if (m_bAreasSet) SetMainAreas();
    Invalidate(true);
}

LRESULT CLauncherDlg::OnNcHitTest(gui::POINT) {
    // The bottom border resizes only the compact window.
    return SkinBorderHit(Default(), GetWindowRect().Width() > kCompactWidth);
}

void CLauncherDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    if (info) info->ptMinTrackSize.y = kCompactHeight;
    Default();
}

void CLauncherDlg::OnPaint() {
    CPaintDC dc(this);
    if (!dc.IsValid()) return;
    const gui::RECT client = GetClientRect();
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap buffer;
    buffer.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CScopedSelectObject<CBitmap> selected(mem, &buffer);
    mem.FillSolidRect(client, RGB(0, 0, 0));
    // Where the skin leaves the window's right part unpainted, it keeps its pixels.
    mem.BitBlt(kKeptCorner.x, kKeptCorner.y, client.Width() - kKeptCorner.x, client.Height() - kKeptCorner.y, &dc,
               kKeptCorner.x, kKeptCorner.y, SRCCOPY);
    mem.SetBkMode(TRANSPARENT);
    ui::CSkinDC skin(mem);
    if (g_pBrush) {
        g_pBrush->SetDefaultFont(&skin);
        g_pBrush->DrawMainPic(&skin, reinterpret_cast<::RECT*>(&m_rcMainBtn[2]), m_rcWindow.Width(),
                              m_rcWindow.Height(), m_nBackground);
        if (m_servers.RegionCount() > 3) g_pBrush->DrawImage(&skin, 746, ThumbY(), skin_ids::kScrollThumb);
        // One chosen look, on the region Start takes: the marked one, or the first
        // while none is marked.
        g_pBrush->DrawServer(&skin, m_servers.Servers(), m_servers.m_nHoverRow, m_servers.ChosenRegion(),
                             m_servers.FirstRegion());
        if (m_bFocusShown) {
            const gui::RECT f = FocusRect(m_focus);
            g_pBrush->DrawFocus(&skin, ::RECT{f.left, f.top, f.right, f.bottom});
        }
    }
    gui::RECT label = kNoticeLabel;
    mem.DrawText("Notice", &label, DT_LEFT | DT_TOP);
    if (g_pBrush)
        g_pBrush->DrawMainBtns(&skin, reinterpret_cast<::RECT*>(m_rcMainBtn.data()), -1,
                               m_rcWindow.Width() > kCompactWidth ? 1 : 0);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
}

void CLauncherDlg::InvalidateRow(int row) {
    // Takes -1 and other rows out of range quietly, so OnMouseMove can pass the old and new hover
    // rows unchecked.
    if (row < 0 || row > 2) return;
    const ServerInfo* record = m_servers.Servers()[row];
    if (!record) return;
    const gui::RECT r{record->rcRow.left, record->rcRow.top, record->rcRow.right, record->rcRow.bottom};
    InvalidateRect(&r, true);
}

void CLauncherDlg::HandCursorOverRow(gui::POINT point) {
    // The drawn hand is used when the cursor provider can supply it, otherwise the stock hand.
    if (m_servers.HitTest(::POINT{point.x, point.y}) >= 0) gui::SetCursor(LoadCursor(CHandCursor::kId) ? CHandCursor::kId : IDC_HAND);
}

void CLauncherDlg::OnMouseMove(UINT flags, gui::POINT point) {
    if (m_nBlinkCount == 0) {
        m_btnStart.ShowNormal();
        SetTimer(kBlinkStartTimer, 3000);
    }
    m_btnScrollUp.ShowNormal();
    m_btnScrollDown.ShowNormal();
    const int region = m_servers.HitTest(::POINT{point.x, point.y});
    // Turns the region into a screen row: region 4 with FirstRegion() at 2 is row 2.
    const int row = region < 0 ? -1 : region - m_servers.FirstRegion();
    // Repaints only on a change of row, and then both the row entered and the one left, so moves
    // within a row cost no painting.
    if (row != m_servers.m_nHoverRow) {
        const int old = m_servers.m_nHoverRow;
        m_servers.m_nHoverRow = row;
        InvalidateRow(row);
        InvalidateRow(old);
    }
    if (m_servers.m_nHoverRow >= 0) gui::SetCursor(LoadCursor(CHandCursor::kId) ? CHandCursor::kId : IDC_HAND);
    CSkinDialog::OnMouseMove(flags, point);
}

void CLauncherDlg::OnLButtonDown(UINT, gui::POINT point) {
    if (m_servers.HitTest(::POINT{point.x, point.y}) >= 0) {
        const bool start = m_servers.Press(::POINT{point.x, point.y});
        UpdateRowLooks();  // the pressed region is the marked one now
        InvalidateList();
        if (start) OnStart();
        HandCursorOverRow(point);
    }
    Default();
}

void CLauncherDlg::OnLButtonUp(UINT flags, gui::POINT point) {
    HandCursorOverRow(point);
    CSkinDialog::OnLButtonUp(flags, point);
}

void CLauncherDlg::OnLButtonDblClk(UINT, gui::POINT point) {
    // If an earlier press has already begun a job, OnStart finds it running and, given a progress
    // window, shows that instead of starting another.
    if (m_servers.DoubleClick(::POINT{point.x, point.y})) OnStart();
    Default();
}
