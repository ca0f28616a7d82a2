// The main window on a headless kernel: its start-up, the region list's looks and
// scrolling, Start, the flashing of the Start button, its borders and its keys.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>

#include "app/HandCursor.h"
#include "app/LauncherDlg.h"
#include "config/FixedNames.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/os/Profile.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/FrameFixture.h"
#include "ui/ProgressDlg.h"
#include "ui/RecordingWebViews.h"

using namespace gui;
using namespace frame_test;
using testing_support::CTempDir;
using testing_support::WriteText;

namespace {

std::string ServerList(int regions, int serverId) {
    std::string text = "[common]\nNOTICE=http://news.example/notice.html\nRegionNum=" + std::to_string(regions) + "\n";
    if (serverId >= -1) text += "SERVERID=" + std::to_string(serverId) + "\n";
    for (int i = 1; i <= regions; ++i)
        text += "[Region" + std::to_string(i) + "]\nName=R" + std::to_string(i) + "\nServerIP=10.0.0." +
                std::to_string(i) + "\nServerPort=700" + std::to_string(i) + "\nHTTPURL=http://127.0.0.1:9/\n";
    return text;
}

class LauncherDlgTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        // No job really starts: the worker cannot be made, and the dialog stays up.
        m_manager.SetThreadStarterForTest([this](std::function<void()>, std::thread&) {
            ++m_starts;
            return false;
        });
    }
    void TearDown() override {
        m_dlg.reset();
        m_progress.reset();
        std::filesystem::current_path(m_previousDir);
        FrameTest::TearDown();
    }

    // Starts the window with `config` as the refreshed server list (none: the refresh fails).
    void Open(const std::string& config, bool refreshed = true, uint32_t tick = 7) {
        WriteText(m_dir / "Config.ini", config);
        m_progress = std::make_unique<CProgressDlg>();
        m_progress->SetUpdateManager(&m_manager);
        CLauncherDlg::Services s;
        s.manager = &m_manager;
        s.progress = m_progress.get();
        s.refreshServerList = [refreshed] { return refreshed ? 1 : 0; };
        s.checkGameProcess = [this] { return m_gameRunning ? 0 : 1; };
        s.tickCount = [tick] { return tick; };
        m_dlg = std::make_unique<CLauncherDlg>(s);
        ASSERT_TRUE(m_dlg->Create());
        Backend().PumpAll();
    }
    std::string StoredServerId() {
        return os::GetPrivateProfileString("common", "SERVERID", "none", 64, cfg::kConfigPath);
    }
    bool Shown(UINT id) { return m_dlg->Button(id).IsWindowVisible(); }
    gui::POINT Screen(int x, int y) {
        const gui::RECT c = Kernel().ClientRectOnScreen(m_dlg->m_hWnd);
        return {c.left + x, c.top + y};
    }

    CTempDir m_dir;
    std::filesystem::path m_previousDir;
    CUpdateManager m_manager;
    std::unique_ptr<CProgressDlg> m_progress;
    std::unique_ptr<CLauncherDlg> m_dlg;
    CRecordingWebViews m_views;
    bool m_gameRunning = false;
    int m_starts = 0;
};

// Five regions with SERVERID 4: the start-up ends at full size, centred, with region 4
// marked in the third row, and Start takes region 4.
TEST_F(LauncherDlgTest, StartUpWithFiveRegionsAndAStoredChoice) {
    Open(ServerList(5, 4));
    EXPECT_EQ(m_dlg->GetWindowText(), "Skyvault Launcher");
    EXPECT_EQ(m_dlg->GetWindowRect(), MakeRect((1024 - 795) / 2, (768 - 530) / 2, 795, 530));
    EXPECT_TRUE(m_dlg->IsWindowVisible());
    EXPECT_EQ(m_dlg->GetProp("Skyvault Launcher"), 1);
    EXPECT_EQ(StoredServerId(), "4");
    EXPECT_EQ(m_dlg->Servers().FirstRegion(), 2);
    EXPECT_FALSE(Shown(IDC_MARKED_0));
    EXPECT_TRUE(Shown(IDC_UNMARKED_0));
    EXPECT_TRUE(Shown(IDC_MARKED_2));
    EXPECT_FALSE(Shown(IDC_UNMARKED_2));
    EXPECT_TRUE(Shown(IDC_UP_ON));
    EXPECT_FALSE(Shown(IDC_UP_OFF));
    EXPECT_FALSE(Shown(IDC_DOWN_ON));
    EXPECT_TRUE(Shown(IDC_DOWN_OFF));
    EXPECT_EQ(m_dlg->ThumbY(), 212);
    EXPECT_EQ(m_dlg->Background(), 7 % 3);
    Backend().PumpAll();  // the view is made on the next turn of the loop
    ASSERT_EQ(m_views.Opens().size(), 1u);
    EXPECT_EQ(m_views.Opens()[0].url, "http://news.example/notice.html");
    const gui::POINT at = Screen(20, 24);
    EXPECT_EQ(m_dlg->GetDlgItem(IDC_NOTICE)->GetWindowRect(), MakeRect(at.x, at.y, 500, 440));
    EXPECT_TRUE(m_dlg->GetDlgItem(IDC_NOTICE)->IsWindowVisible());
    EXPECT_EQ(m_dlg->BlinkCount(), 1);
    ASSERT_TRUE(m_progress->GetSafeHwnd() != nullptr);
    EXPECT_FALSE(m_progress->IsWindowVisible());
    EXPECT_EQ(m_dlg->MainAreas()[0], (gui::RECT{655, 170, 570, 185}));

    m_dlg->Button(IDC_START).SendMessage(WM_COMMAND, 0, 0);  // nothing: not a click
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, STN_CLICKED), 0);
    EXPECT_EQ(StoredServerId(), "4");
    EXPECT_EQ(m_starts, 1);
    EXPECT_TRUE(m_progress->IsWindowVisible());
    EXPECT_FALSE(m_dlg->IsWindowEnabled());
}

// A refresh that fails leaves an empty list, the marks hidden and Start disabled: Start
// then only checks for a running game.
TEST_F(LauncherDlgTest, FailedRefreshLeavesAnEmptyListAndAnInertStart) {
    Open(ServerList(3, 1), false);
    EXPECT_EQ(m_dlg->Servers().RegionCount(), 0);
    for (UINT id : {IDC_MARKED_0, IDC_MARKED_1, IDC_MARKED_2, IDC_UNMARKED_0, IDC_UNMARKED_1, IDC_UNMARKED_2})
        EXPECT_FALSE(Shown(id)) << id;
    CImageButton& start = m_dlg->Button(IDC_START);
    EXPECT_FALSE(start.IsEnabledState());
    EXPECT_EQ(start.GetBitmap(), start.DisabledLook());
    Backend().PumpAll();
    EXPECT_TRUE(m_views.Opens().empty());
    EXPECT_FALSE(m_dlg->GetDlgItem(IDC_NOTICE)->IsWindowVisible()) << "the Notice label stays";
    m_dlg->OnStart();
    EXPECT_EQ(m_starts, 0);
    EXPECT_EQ(StoredServerId(), "1") << "not written back";

    m_gameRunning = true;
    Backend().HoldBoxes(false);
    m_dlg->OnStart();
    ASSERT_EQ(Backend().Boxes().size(), 1u);
    EXPECT_EQ(Backend().Boxes()[0].text, "\"Skyvault.exe\" is already running.");
}

// A refresh that succeeds with a list of no regions: the same empty window, without a
// message, and the stored choice is left as it was.
TEST_F(LauncherDlgTest, ListWithoutRegionsLeavesTheStoredChoiceAlone) {
    Open("[common]\nNOTICE=\nRegionNum=0\nSERVERID=keep\n");
    EXPECT_EQ(m_dlg->Servers().RegionCount(), 0);
    EXPECT_FALSE(m_dlg->Button(IDC_START).IsEnabledState());
    EXPECT_TRUE(Backend().Boxes().empty());
    m_dlg->OnStart();
    EXPECT_EQ(m_starts, 0);
    EXPECT_EQ(StoredServerId(), "keep");
}

// Start with regions loaded: a running game gets its message and changes nothing; a
// choice that cannot be stored does not keep the job from starting.
TEST_F(LauncherDlgTest, StartWithARunningGameOrAnUnwritableList) {
    Open(ServerList(3, 1));
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UNMARKED_2, STN_CLICKED), 0);  // region 3
    m_gameRunning = true;
    Backend().HoldBoxes(false);
    m_dlg->OnStart();
    ASSERT_EQ(Backend().Boxes().size(), 1u);
    EXPECT_EQ(Backend().Boxes()[0].text, "\"Skyvault.exe\" is already running.");
    EXPECT_EQ(m_starts, 0);
    EXPECT_EQ(StoredServerId(), "1");
    EXPECT_FALSE(m_progress->IsWindowVisible());

    m_gameRunning = false;
    // Even as root: no file of the process may grow past 8 bytes, so the list's write fails.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    tiny.rlim_cur = 8;
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    m_dlg->OnStart();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(StoredServerId(), "1") << "the write failed";
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(g_strServerIp, "10.0.0.3") << "the job is for the region chosen";
}

// Looks of the list for the other sizes of the Part's examples.
TEST_F(LauncherDlgTest, RowLooksForFewRegions) {
    struct Case {
        int regions, stored;
        std::array<int, 3> rows;  // 1 marked, 0 unmarked, -1 neither
    };
    for (Case c : {Case{1, -1, {0, -1, -1}}, Case{3, 2, {0, 0, 1}}, Case{2, 5, {0, 0, -1}}}) {
        Open(ServerList(c.regions, c.stored));
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Shown(IDC_MARKED_0 + r), c.rows[static_cast<size_t>(r)] == 1) << c.regions << " row " << r;
            const UINT unmarked[3] = {IDC_UNMARKED_0, IDC_UNMARKED_1, IDC_UNMARKED_2};
            EXPECT_EQ(Shown(unmarked[r]), c.rows[static_cast<size_t>(r)] == 0) << c.regions << " row " << r;
        }
        EXPECT_TRUE(Shown(IDC_UP_OFF));
        EXPECT_TRUE(Shown(IDC_DOWN_OFF));
        EXPECT_EQ(m_dlg->ThumbY(), -1);
        m_dlg.reset();
        m_progress.reset();
        g_nShownSkinDialogs = 0;
    }
}

// Eight regions: five scrolls down bring region 5 to the top and the thumb to y 210; a
// sixth changes nothing. A press on row 1 then starts the region that row shows.
TEST_F(LauncherDlgTest, ScrollingEightRegionsAndPressingARow) {
    Open(ServerList(8, -1));
    for (int i = 0; i < 6; ++i) m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_DOWN, STN_CLICKED), 0);
    EXPECT_EQ(m_dlg->Servers().FirstRegion(), 5);
    EXPECT_EQ(m_dlg->ThumbY(), 210);
    EXPECT_TRUE(Shown(IDC_UP_ON));
    EXPECT_TRUE(Shown(IDC_DOWN_OFF));
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_UP, STN_CLICKED), 0);
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_UP, STN_CLICKED), 0);
    ASSERT_EQ(m_dlg->Servers().FirstRegion(), 3);
    Backend().Click(Screen(650, 196));  // row 1
    EXPECT_EQ(StoredServerId(), "4");
    EXPECT_EQ(m_starts, 1);
}

// Every mark button, clicked where it shows (the list scrolled to region 1 on top): an
// unmarked one ticks its own row alone, a marked one takes the tick away, and Start
// stores and connects to the region ticked (with none, the one pressed last: none yet,
// the first).
TEST_F(LauncherDlgTest, EachMarkButtonTicksItsOwnRowForStart) {
    struct Case {
        const char* what;
        std::vector<int> clicks;  // rows whose mark button is clicked, in turn
        int tickedRow;            // -1: none
        int region;               // the one Start takes
    };
    const Case cases[] = {
        {"unmarked 0", {0}, 0, 1},   {"unmarked 1", {1}, 1, 2},
        {"unmarked 2", {2}, 2, 3},   {"unmarked 2 after 0", {0, 2}, 2, 3},
        {"marked 0", {0, 0}, -1, 0}, {"marked 1", {1, 1}, -1, 0},
        {"marked 2", {2, 2}, -1, 0},
    };
    for (const Case& c : cases) {
        Open(ServerList(5, -1));
        m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_DOWN, STN_CLICKED), 0);
        ASSERT_EQ(m_dlg->Servers().FirstRegion(), 1);
        for (int row : c.clicks) Backend().Click(Screen(555 + 7, 170 + 20 * row + 7));
        const UINT marked[3] = {IDC_MARKED_0, IDC_MARKED_1, IDC_MARKED_2};
        const UINT unmarked[3] = {IDC_UNMARKED_0, IDC_UNMARKED_1, IDC_UNMARKED_2};
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Shown(marked[r]), r == c.tickedRow) << c.what << ": row " << r;
            EXPECT_EQ(Shown(unmarked[r]), r != c.tickedRow) << c.what << ": row " << r;
        }
        Backend().Click(Screen(572 + 75, 289 + 23));  // the Start button
        EXPECT_EQ(StoredServerId(), std::to_string(c.region)) << c.what;
        EXPECT_EQ(g_strServerIp, "10.0.0." + std::to_string(c.region + 1)) << c.what;
        m_dlg.reset();
        m_progress.reset();
        g_nShownSkinDialogs = 0;
    }
    EXPECT_EQ(m_starts, static_cast<int>(std::size(cases)));
}

// The tick follows its region through the scrolling, off the rows and back, so the row
// ticked is the region Start takes.
TEST_F(LauncherDlgTest, ScrollingMovesTheTickWithItsRegion) {
    Open(ServerList(5, -1));
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UNMARKED_1, STN_CLICKED), 0);  // region 1
    struct Step {
        bool down;
        int first, tickedRow;  // -1: region 1 is out of view
    };
    const Step steps[] = {{true, 1, 0}, {true, 2, -1}, {false, 1, 0}, {false, 0, 1}};
    for (const Step& s : steps) {
        m_dlg->SendMessage(WM_COMMAND,
                           MAKEWPARAM(s.down ? IDC_SCROLL_DOWN : IDC_SCROLL_UP, STN_CLICKED), 0);
        ASSERT_EQ(m_dlg->Servers().FirstRegion(), s.first);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Shown(IDC_MARKED_0 + r), r == s.tickedRow)
                << "first " << s.first << ", row " << r;
            const UINT unmarked[3] = {IDC_UNMARKED_0, IDC_UNMARKED_1, IDC_UNMARKED_2};
            EXPECT_EQ(Shown(unmarked[r]), r != s.tickedRow) << "first " << s.first << ", row " << r;
        }
    }
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_DOWN, STN_CLICKED), 0);
    m_dlg->OnStart();
    EXPECT_EQ(StoredServerId(), "1");
}

// The flashing: highlights at 1.0, 1.4 and 1.8 s, each for 200 ms, then again 4.2 s
// later; the pointer on a picture button stops it, on the window resumes it 3 s later.
TEST_F(LauncherDlgTest, StartButtonFlashesOnItsTimeline) {
    Open(ServerList(3, -1));
    CImageButton& start = m_dlg->Button(IDC_START);
    std::vector<uint64_t> highlights;
    bool was = false;
    for (uint64_t t = 0; t < 6400; t += 100) {
        const bool now = start.GetBitmap() == start.HighlightLook();
        if (now && !was) highlights.push_back(t);
        was = now;
        Backend().Advance(100);
    }
    EXPECT_EQ(highlights, (std::vector<uint64_t>{1000, 1400, 1800, 5200, 5600, 6000}));

    const gui::RECT b = start.GetWindowRect();
    Backend().MoveTo({b.left + 5, b.top + 5});
    EXPECT_EQ(m_dlg->BlinkCount(), 0);
    Backend().Advance(10000);
    EXPECT_NE(start.GetBitmap(), start.HighlightLook());
    Backend().MoveTo(Screen(540, 480));  // the background, off the notice page
    EXPECT_EQ(start.GetBitmap(), start.NormalLook());
    Backend().Advance(2900);
    EXPECT_NE(start.GetBitmap(), start.HighlightLook());
    Backend().Advance(100);
    EXPECT_EQ(start.GetBitmap(), start.HighlightLook());
}

// The borders: the sides and bottom corners are client area, the bottom too at full
// width, the top edge and its corners caption; Escape ends.
TEST_F(LauncherDlgTest, BordersAndKeys) {
    Open(ServerList(3, -1));
    const gui::RECT w = m_dlg->GetWindowRect();
    struct Case {
        gui::POINT p;
        LRESULT hit;
    };
    const int midX = w.left + w.Width() / 2, midY = w.top + w.Height() / 2;
    for (Case c : {Case{{w.left + 1, midY}, HTCLIENT}, Case{{w.right - 2, midY}, HTCLIENT},
                   Case{{w.left + 1, w.bottom - 2}, HTCLIENT}, Case{{w.right - 2, w.bottom - 2}, HTCLIENT},
                   Case{{midX, w.bottom - 2}, HTCLIENT}, Case{{midX, w.top + 1}, HTCAPTION},
                   Case{{w.left + 1, w.top + 1}, HTCAPTION}, Case{{w.right - 2, w.top + 1}, HTCAPTION}})
        EXPECT_EQ(m_dlg->SendMessage(WM_NCHITTEST, 0, PointToLParam(c.p)), c.hit) << c.p.x << ", " << c.p.y;

    Backend().Key(m_dlg->m_hWnd, VK_TAB);  // other keys leave Escape alone
    Backend().Key(m_dlg->m_hWnd, VK_ESCAPE);
    EXPECT_FALSE(m_dlg->IsWindowVisible());
}

// Up and Down move the mark one region, scrolling it into view and stopping at the ends;
// with nothing marked the first key marks the region Start would take. Enter and Space
// start with the marked region. The rows' chosen look is drawn on the marked region.
TEST_F(LauncherDlgTest, KeysMoveTheMarkAndStartWithIt) {
    struct Case {
        const char* what;
        int regions, stored;
        std::vector<UINT> keys;
        int marked, first;
        bool starts;
    };
    const Case cases[] = {
        {"down scrolls the mark into view", 5, 2, {VK_DOWN, VK_DOWN}, 4, 2, false},
        {"down stops at the last", 3, 2, {VK_DOWN}, 2, 0, false},
        {"up scrolls back", 8, 6, {VK_UP, VK_UP, VK_UP, VK_UP}, 2, 2, false},
        {"up stops at the first", 5, 0, {VK_UP}, 0, 0, false},
        {"nothing marked", 5, -1, {VK_DOWN}, 0, 0, false},
        {"enter", 5, 1, {VK_DOWN, VK_RETURN}, 2, 1, true},
        {"space", 5, 3, {VK_UP, VK_SPACE}, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(ServerList(c.regions, c.stored));
        for (UINT vk : c.keys) Backend().Key(m_dlg->m_hWnd, vk);
        EXPECT_EQ(m_dlg->Servers().MarkedRegion(), c.marked);
        EXPECT_EQ(m_dlg->Servers().FirstRegion(), c.first);
        const int row = c.marked - c.first;
        for (int r = 0; r < std::min(c.regions, 3); ++r) EXPECT_EQ(Shown(IDC_MARKED_0 + r), r == row) << r;
        EXPECT_EQ(m_dlg->Servers().ChosenRegion(), c.marked);
        if (c.regions > 3) {
            EXPECT_EQ(Shown(IDC_DOWN_ON), c.first < c.regions - 3);
        }
        m_brush.servers.clear();
        m_dlg->Invalidate(true);
        Backend().PumpAll();
        ASSERT_FALSE(m_brush.servers.empty());
        EXPECT_EQ(m_brush.servers.back().chosenRegion, c.marked);
        EXPECT_EQ(m_starts, c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_EQ(StoredServerId(), std::to_string(c.marked));
            EXPECT_EQ(g_strServerIp, "10.0.0." + std::to_string(c.marked + 1));
        }
        m_dlg.reset();
        m_progress.reset();
        g_nShownSkinDialogs = 0;
        m_starts = 0;
    }
}

// Tab and Shift+Tab move the focus between the list and Start; its frame is drawn by the
// skin from the first Tab on, around the place that has it, and repainted where it went.
TEST_F(LauncherDlgTest, TabMovesAVisibleFocusBetweenTheListAndStart) {
    Open(ServerList(3, -1));
    Backend().PumpAll();
    EXPECT_TRUE(m_brush.focus.empty()) << "no frame before the keyboard is used";
    const auto window = Kernel().Find(m_dlg->m_hWnd);
    const gui::RECT c = Kernel().ClientRectOnScreen(m_dlg->m_hWnd), w = m_dlg->GetWindowRect();
    const auto covered = [&](const gui::RECT& r) {
        return window->update.Covers(r.Offset(c.left - w.left, c.top - w.top));
    };
    struct Step {
        bool shift;
        CLauncherDlg::Focus now;
    };
    for (Step s : {Step{false, CLauncherDlg::Focus::Start}, Step{false, CLauncherDlg::Focus::List},
                   Step{true, CLauncherDlg::Focus::Start}}) {
        const gui::RECT before = CLauncherDlg::FocusRect(m_dlg->KeyboardFocus());
        const bool shown = m_dlg->FocusShown();
        m_brush.focus.clear();
        Backend().Key(m_dlg->m_hWnd, VK_TAB, s.shift);
        EXPECT_EQ(m_dlg->KeyboardFocus(), s.now);
        EXPECT_TRUE(m_dlg->FocusShown());
        EXPECT_TRUE(covered(CLauncherDlg::FocusRect(s.now)));
        if (shown) {
            EXPECT_TRUE(covered(before)) << "the old frame stays";
        }
        Backend().PumpAll();
        ASSERT_FALSE(m_brush.focus.empty());
        const gui::RECT drawn{m_brush.focus.back().left, m_brush.focus.back().top, m_brush.focus.back().right,
                              m_brush.focus.back().bottom};
        EXPECT_EQ(drawn, CLauncherDlg::FocusRect(s.now));
    }
    EXPECT_EQ(CLauncherDlg::FocusRect(CLauncherDlg::Focus::Start),
              MakeRect(572, 289, 150, 46)) << "around the Start button";
    Backend().Key(m_dlg->m_hWnd, VK_RETURN);  // with the focus on Start
    EXPECT_EQ(m_starts, 1);
}

// One chosen look: the rows' highlight goes with the mark (the region Start takes), not
// with the region pressed last; a press marks its region, a mark button moves the
// highlight, and each change repaints the rows whole, also past the list area.
TEST_F(LauncherDlgTest, TheChosenLookFollowsTheMarkAndIsRepaintedWhole) {
    Open(ServerList(5, 4));
    const auto window = Kernel().Find(m_dlg->m_hWnd);
    const gui::RECT c = Kernel().ClientRectOnScreen(m_dlg->m_hWnd), w = m_dlg->GetWindowRect();
    // As the last paint drew it: a change that repaints nothing leaves the old value.
    const auto chosen = [this] {
        Backend().PumpAll();
        return m_brush.servers.empty() ? -2 : m_brush.servers.back().chosenRegion;
    };
    const auto rowsCovered = [&] {
        for (int r = 0; r < 3; ++r)
            if (!window->update.Covers(
                    MakeRect(575, 167 + 20 * r, 150, 18).Offset(c.left - w.left, c.top - w.top)))
                return false;
        return true;
    };
    EXPECT_EQ(chosen(), 4) << "the stored mark, not region 0, the one pressed as loaded";
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UNMARKED_0, STN_CLICKED), 0);  // region 2
    EXPECT_TRUE(rowsCovered());
    EXPECT_EQ(chosen(), 2);
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_UP, STN_CLICKED), 0);
    EXPECT_TRUE(rowsCovered()) << "the highlight reaches x 725, past the list area's 713";
    EXPECT_EQ(chosen(), 2);
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MARKED_1, STN_CLICKED), 0);
    ASSERT_EQ(m_dlg->Servers().MarkedRegion(), -1);
    EXPECT_EQ(chosen(), m_dlg->Servers().ChosenRegion()) << "unmarked, the look stays on what Start takes";
    Backend().Click(Screen(650, 176));  // row 0: region 1, which starts
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(StoredServerId(), "1");
    EXPECT_EQ(m_dlg->Servers().MarkedRegion(), 1);
    EXPECT_TRUE(Shown(IDC_MARKED_0));
    EXPECT_EQ(chosen(), 1);
}

// The pointer going from a row straight onto a scroll arrow, with no move over the
// window between, ends the hover all the same.
TEST_F(LauncherDlgTest, HoverEndsWhenThePointerJumpsOntoAScrollArrow) {
    Open(ServerList(5, -1));
    Backend().MoveTo(Screen(650, 176));  // row 0
    ASSERT_EQ(m_dlg->Servers().m_nHoverRow, 0);
    Backend().PumpAll();
    m_brush.servers.clear();
    Backend().MoveTo(Screen(746 + 10, 218 + 8));  // the scroll-down arrow
    EXPECT_EQ(m_dlg->Servers().m_nHoverRow, -1);
    Backend().PumpAll();
    ASSERT_FALSE(m_brush.servers.empty()) << "the row was not repainted";
    EXPECT_EQ(m_brush.servers.back().hoverRow, -1);
}

// A job that ends without a launch closes its dialog; the main window is usable again
// (at the latest at its next activation) and Start starts anew.
TEST_F(LauncherDlgTest, FailedJobClosesItsDialogAndStartWorksAgain) {
    Open(ServerList(3, -1));
    m_dlg->OnStart();
    ASSERT_EQ(m_starts, 1);
    EXPECT_FALSE(m_dlg->IsWindowEnabled());
    EXPECT_EQ(g_nShownSkinDialogs, 2);
    m_progress->Close();  // what the job's end does
    EXPECT_FALSE(m_progress->IsWindowVisible());
    EXPECT_EQ(g_nShownSkinDialogs, 1);
    m_dlg->SetForegroundWindow();
    Backend().PumpAll();
    EXPECT_TRUE(m_dlg->IsWindowEnabled());
    Backend().Click(Screen(572 + 75, 289 + 23));  // the Start button
    EXPECT_EQ(m_starts, 2);
    EXPECT_TRUE(m_progress->IsWindowVisible());
}

// Start while a job runs behind its dialog, hidden with Enter: the dialog comes back and
// no second job starts. (The job itself fails at once: its web server is not there.)
TEST_F(LauncherDlgTest, StartWhileAJobRunsHiddenShowsItsDialogAgain) {
    // The job holds until the test lets it go. At its deadline it fails the test and
    // stops itself, so that a second Start waiting for it returns soon.
    auto release = std::make_shared<std::atomic<bool>>(false);
    m_manager.SetThreadStarterForTest([&](std::function<void()> body, std::thread& thread) {
        ++m_starts;
        thread = std::thread([release, manager = &m_manager, body = std::move(body)] {
            if (!testing_support::WaitUntil([&] { return release->load(); }, std::chrono::seconds(5),
                                            "the test to let the running job go"))
                manager->StopUpdate();
            body();
        });
        return true;
    });
    // Also when an assertion returns early: the job ends before the manager goes.
    struct CLetGo {
        std::atomic<bool>& release;
        CUpdateManager& manager;
        ~CLetGo() {
            release = true;
            manager.ShutDown();
        }
    } letGo{*release, m_manager};
    m_manager.SetWaitPump(Kernel().WaitPump());
    Open(ServerList(5, 4));
    m_dlg->OnStart();
    ASSERT_EQ(m_starts, 1);
    ASSERT_TRUE(m_progress->IsWindowVisible());
    Backend().Key(m_progress->m_hWnd, VK_RETURN);
    ASSERT_FALSE(m_progress->IsWindowVisible());
    m_dlg->OnStart();
    EXPECT_EQ(m_starts, 1) << "no second job";
    EXPECT_TRUE(m_progress->IsWindowVisible());
}

// Hovering the rows: a row change repaints once (both rows in one pass), a move within
// a row repaints nothing, and the hand shows over a row and goes when the pointer leaves.
TEST_F(LauncherDlgTest, HoveringRowsRepaintsOnceAndShowsTheHand) {
    CHandCursor hand;
    gui::ICursorProvider* previous = SetCursorProvider(&hand);
    Open(ServerList(5, -1));
    const auto paints = [this] {
        Backend().PumpAll();
        return std::count(m_brush.calls.begin(), m_brush.calls.end(), "DrawServer");
    };
    Backend().MoveTo(Screen(650, 176));  // row 0
    EXPECT_EQ(m_dlg->Servers().m_nHoverRow, 0);
    const auto before = paints();
    Backend().MoveTo(Screen(650, 196));  // row 1
    EXPECT_EQ(paints(), before + 1);
    EXPECT_EQ(Backend().Cursor(m_dlg->m_hWnd), CHandCursor::kId);
    Backend().MoveTo(Screen(660, 198));  // still row 1
    EXPECT_EQ(paints(), before + 1);
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCROLL_DOWN, STN_CLICKED), 0);
    paints();
    const auto scrolled = paints();
    Backend().MoveTo(Screen(661, 199));  // row 1 of the scrolled list
    EXPECT_EQ(paints(), scrolled);
    Backend().MoveTo(Screen(540, 480));  // the background, off the notice page  // off the list
    EXPECT_EQ(m_dlg->Servers().m_nHoverRow, -1);
    EXPECT_EQ(paints(), scrolled + 1);
    EXPECT_EQ(Backend().Cursor(m_dlg->m_hWnd), IDC_ARROW);

    gui::POINT hot{};
    cairo_surface_t* image = hand.LoadCursorImage(CHandCursor::kId, &hot);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(image), 32);
    EXPECT_EQ(hot, (gui::POINT{12, 4}));
    cairo_surface_destroy(image);
    SetCursorProvider(previous);
}

}  // namespace
