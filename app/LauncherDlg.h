#pragma once
// The launcher's main window: its start-up drives the server list refresh and load, the
// notice page, the progress dialog and the single-instance mark; afterwards it shows
// the region list, answers the pointer, flashes the Start button and hands the chosen
// region to the update manager. Its look is drawn by the skin library into a back
// buffer on every paint.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "config/ServerList.h"
#include "ui/ImageButton.h"
#include "ui/SkinDialog.h"
#include "ui/WebBrowser.h"

class CUpdateManager;
class CProgressDlg;

// The main window's controls.
enum : gui::UINT {
    IDC_START = 1083,
    IDC_SPARE_0 = 1084,
    IDC_SPARE_1 = 1085,
    IDC_SPARE_2 = 1086,
    IDC_MARKED_0 = 1087,
    IDC_MARKED_1 = 1088,
    IDC_MARKED_2 = 1089,
    IDC_SCROLL_UP = 1091,
    IDC_UNMARKED_2 = 1092,
    IDC_UNMARKED_0 = 1093,
    IDC_UNMARKED_1 = 1094,
    IDC_UP_ON = 1095,
    IDC_UP_OFF = 1096,
    IDC_DOWN_ON = 1097,
    IDC_DOWN_OFF = 1098,
    IDC_SCROLL_DOWN = 1100,
    IDC_NOTICE = 1026,
};

// The Start button's flashing.
inline constexpr gui::UINT_PTR kBlinkStartTimer = 11;
inline constexpr gui::UINT_PTR kBlinkStepTimer = 12;
inline constexpr gui::UINT_PTR kBlinkPauseTimer = 13;


class CLauncherDlg : public CSkinDialog {
public:
    // What the window needs of the rest of the program; the defaults are the launcher's.
    struct Services {
        CUpdateManager* manager = nullptr;          // the job and the server list refresh
        // 1 when Config.ini is current, -1 when the player cancelled; the manager's by default.
        std::function<int()> refreshServerList;
        CProgressDlg* progress = nullptr;           // the one progress dialog
        std::function<int()> checkGameProcess;      // 0 when the game client runs
        std::function<uint32_t()> tickCount;        // for the background picture
        bool mainWindow = false;  // the application's main window (install completion closes it)
    };

    explicit CLauncherDlg(Services services);
    ~CLauncherDlg() override;

    void OnStart();
    void SetMainAreas();
    void UpdateRowLooks();
    void UpdateScrollIndicators();

    // For tests and the skin: the state the paint reads.
    cfg::CServerList& Servers() { return m_servers; }
    int BlinkCount() const { return m_nBlinkCount; }
    int Background() const { return m_nBackground; }
    bool NoticePending() const { return m_bNoticePending != 0; }
    CImageButton& Button(gui::UINT id);
    const std::array<gui::RECT, 6>& MainAreas() const { return m_rcMainBtn; }
    // y of the scroll thumb, or -1 when none is drawn.
    int ThumbY() const;

    // The two places the keyboard focus moves between with Tab.
    enum class Focus { List, Start };
    Focus KeyboardFocus() const { return m_focus; }
    bool FocusShown() const { return m_bFocusShown; }
    // Where the focus frame goes around each place (client coordinates).
    static gui::RECT FocusRect(Focus focus);

protected:
    gui::BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void DoDataExchange(gui::CDataExchange* dx) override;

    gui::BOOL OnCommand(gui::WPARAM wParam, gui::LPARAM lParam) override;
    gui::LRESULT OnMessage(gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) override;
    void OnTimer(gui::UINT_PTR id) override;
    void OnActivate(gui::UINT state, gui::HWND other, gui::BOOL minimized) override;
    void OnSize(gui::UINT type, int cx, int cy) override;
    gui::LRESULT OnNcHitTest(gui::POINT screen) override;
    void OnGetMinMaxInfo(gui::MINMAXINFO* info) override;
    void OnPaint() override;
    void OnMouseMove(gui::UINT flags, gui::POINT point) override;
    void OnLButtonDown(gui::UINT flags, gui::POINT point) override;
    void OnLButtonUp(gui::UINT flags, gui::POINT point) override;
    void OnLButtonDblClk(gui::UINT flags, gui::POINT point) override;
    void OnKeyDown(gui::UINT vk) override;

private:
    // The picture controls with the objects bound to them.
    std::array<std::pair<gui::UINT, CImageButton*>, 16> Pictures();
    void SetUpPictures();
    void ChangeMark(int row);  // marks the region of `row`; -1 clears the mark
    void Scroll(bool down);
    void HandCursorOverRow(gui::POINT point);
    void InvalidateRow(int row);
    // The list with its rows, whose highlights reach past the list area, and the track.
    void InvalidateList();
    void InvalidateFocus();
    void MoveMark(int step);

    Services m_services;
    cfg::CServerList m_servers;
    CImageButton m_btnStart;
    CImageButton m_btnScrollUp;
    CImageButton m_btnScrollDown;
    std::array<CImageButton, 3> m_btnMarked;
    std::array<CImageButton, 3> m_btnUnmarked;
    CImageButton m_btnUpOn;
    CImageButton m_btnUpOff;
    CImageButton m_btnDownOn;
    CImageButton m_btnDownOff;
    std::array<CImageButton, 3> m_btnSpare;
    CWebBrowser m_web;  // the notice page

    int32_t m_nBlinkCount = 0;
    int32_t m_nBackground = 0;
    int32_t m_bNoticePending = 1;
    bool m_bAreasSet = false;
    Focus m_focus = Focus::List;
    bool m_bFocusShown = false;  // the frame shows from the first Tab on
    std::array<gui::RECT, 6> m_rcMainBtn{};
};

// The running main window, while it runs.
extern CLauncherDlg* g_pMainDlg;
