// The progress dialog: percentages from posted messages, what shows and hides it, its
// keys and message answers, dragging it, and its status text handed over between
// threads.
#include <atomic>
#include <thread>

#include "patch/UpdateManager.h"
#include "platform/os/Trace.h"
#include "tests/ui/FrameFixture.h"
#include "ui/ProgressDlg.h"
#include "ui/SkinDialog.h"

using namespace gui;
using namespace frame_test;

namespace {

CDialogTemplate OwnerTemplate() {
    CDialogTemplate t;
    t.cx = 300;
    t.cy = 200;
    t.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
    return t;
}

class CMainStandIn : public CSkinDialog {
public:
    CMainStandIn() : CSkinDialog(OwnerTemplate(), nullptr) {}

protected:
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetCaption("Skyvault Launcher", 5);
        return TRUE;
    }
};

class ProgressDlgTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_previousSink = os::SetTraceSink([this](const std::string& text) { m_trace.push_back(text); });
        ASSERT_TRUE(m_main.Create());
        m_main.SetWindowPos(100, 100, 795, 530, SWP_NOZORDER);
        m_main.ShowWindow(SW_SHOW);
        m_dlg.SetUpdateManager(&m_manager);
        m_manager.m_pProgressWnd = &m_dlg;
        ASSERT_TRUE(m_dlg.CreateWindowFor(&m_main));
        Backend().PumpAll();
    }
    void TearDown() override {
        m_manager.m_pProgressWnd = nullptr;
        os::SetTraceSink(m_previousSink);
        FrameTest::TearDown();
    }

    void Progress(uint32_t done, uint32_t total) {
        m_dlg.PostMessage(WM_UPDATE_PROGRESS, done, total);
        Backend().PumpAll();
    }
    size_t TraceLines(const std::string& text) const {
        size_t n = 0;
        for (const std::string& t : m_trace) n += t == text;
        return n;
    }
    bool CentredOverMain() const {
        const gui::RECT m = m_main.GetWindowRect(), d = m_dlg.GetWindowRect();
        return d.left == m.left + (m.Width() - d.Width()) / 2 && d.top == m.top + (m.Height() - d.Height()) / 2;
    }

    CUpdateManager m_manager;
    CMainStandIn m_main;
    CProgressDlg m_dlg;
    std::vector<std::string> m_trace;
    os::TraceSink m_previousSink;
};

// The first percentage shows the dialog centred over the main window, which it disables;
// it is a shaped window with no frame painted.
TEST_F(ProgressDlgTest, FirstPercentageShowsItCentredAndDisablesTheMainWindow) {
    EXPECT_FALSE(m_dlg.IsWindowVisible());
    EXPECT_EQ(m_dlg.GetClientRect(), MakeRect(0, 0, 360, 200));
    m_brush.calls.clear();
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    EXPECT_TRUE(m_dlg.IsWindowVisible());
    EXPECT_TRUE(CentredOverMain());
    EXPECT_FALSE(m_main.IsWindowEnabled());
    EXPECT_EQ(g_nShownSkinDialogs, 2);
    ASSERT_FALSE(m_brush.percents.empty());
    EXPECT_EQ(m_brush.percents.back(), 0);
    for (const std::string& c : m_brush.calls) EXPECT_NE(c, "DrawFrame ") << "no frame";
    EXPECT_FALSE(Backend().Shape(m_dlg.m_hWnd).empty()) << "shaped by the skin after its size was set";
}

// The face is on the window's surface as soon as the dialog is shown, before the loop
// runs again: a window system that maps it at once finds it painted.
TEST_F(ProgressDlgTest, ShownWithItsFaceAlreadyPainted) {
    m_dlg.SetPercent(0);
    ASSERT_FALSE(m_brush.percents.empty()) << "painted within the call that shows it";
    cairo_surface_t* surface = Kernel().Surface(m_dlg.m_hWnd);
    ASSERT_NE(surface, nullptr);
    cairo_surface_flush(surface);
    const gui::RECT client = m_dlg.GetClientRect();
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface) +
        client.Height() / 2 * cairo_image_surface_get_stride(surface));
    EXPECT_EQ(row[client.Width() / 2] & 0xFFFFFF, 0x333333u) << "the test skin's grey face";
}

// The line under the status text: what the messages count comes in step with them,
// files of the check, then the bytes of all packages with the speed and time left,
// which go on from one package to the next; nothing once the downloads are over or the
// dialog has closed.
TEST_F(ProgressDlgTest, FiguresFollowWhatTheProgressCounts) {
    uint64_t now = 0;
    m_dlg.SetClock([&] { return now; });
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    EXPECT_EQ(m_dlg.DetailText(), "");
    m_dlg.SetScope(ProgressScope::Files, 0, 0);
    Progress(1204, 5952);
    EXPECT_EQ(m_dlg.DetailText(), "1,204 of 5,952 files");
    EXPECT_EQ(m_dlg.Percent(), 20) << "the bar is the share of the entries";
    ASSERT_FALSE(m_brush.details.empty());
    EXPECT_EQ(m_brush.details.back(), "1,204 of 5,952 files") << "drawn by the skin";

    constexpr uint64_t kAll = 126'353'408, kFirst = 50'000'000;
    // The check's last message, queued before the downloads begin, is still a count of files.
    m_dlg.PostMessage(WM_UPDATE_PROGRESS, 5952, 5952);
    m_dlg.SetScope(ProgressScope::Bytes, 0, kAll);
    Backend().PumpAll();
    EXPECT_EQ(m_dlg.DetailText(), "0 B of 120.5 MB");
    Progress(0, kFirst);
    EXPECT_EQ(m_dlg.DetailText(), "0 B of 120.5 MB") << "no speed before a second of data";
    now = 1000;
    Progress(11'744'051, kFirst);
    EXPECT_EQ(m_dlg.DetailText(),
              "11.2 MB of 120.5 MB \xc2\xb7 11.2 MB/s \xc2\xb7 about 10 s left");
    EXPECT_EQ(m_dlg.Percent(), 23) << "the bar is the package's own";
    now = 4000;
    Progress(kFirst, kFirst);
    m_dlg.SetScope(ProgressScope::Bytes, kFirst, kAll);
    now = 5000;
    Progress(11'744'051, 60'000'000);
    EXPECT_EQ(m_dlg.Percent(), 19) << "each package's bar begins at 0";
    // The window spans both packages: 50 MB over the last four seconds.
    EXPECT_EQ(m_dlg.DetailText(), "58.9 MB of 120.5 MB \xc2\xb7 11.9 MB/s \xc2\xb7 about 5 s left");
    m_dlg.SetScope(ProgressScope::None, 0, 0);
    Backend().PumpAll();
    EXPECT_EQ(m_dlg.DetailText(), "");

    // A dialog the job closed shows the next job nothing of this one's figures.
    m_dlg.SetScope(ProgressScope::Files, 0, 0);
    Progress(3, 7);
    ASSERT_EQ(m_dlg.DetailText(), "3 of 7 files");
    m_dlg.Close();
    Backend().PumpAll();
    EXPECT_EQ(m_dlg.DetailText(), "");
}

// A press held on the main window's close button when the job's dialog comes up: the
// main window, disabled under it, loses the pointer, and the release closes nothing.
TEST_F(ProgressDlgTest, MainWindowDisabledUnderAHeldPressTakesNoClick) {
    const gui::RECT w = m_main.GetWindowRect();
    const ::RECT close = CRecordingBrush::ButtonAt(::RECT{0, 0, w.Width(), w.Height()}, 0);
    const gui::POINT at{w.left + close.left + 10, w.top + close.top + 10};
    Backend().Press(at);
    ASSERT_EQ(GetCapture(), m_main.m_hWnd) << "the close button holds the pointer";
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    ASSERT_FALSE(m_main.IsWindowEnabled());
    EXPECT_EQ(GetCapture(), nullptr);
    Backend().Release(at);
    Backend().Click(at);
    EXPECT_TRUE(m_main.IsWindowVisible());
    EXPECT_TRUE(m_dlg.IsWindowVisible());
}

// done x 100 / total in 64 bits, truncated; equal gives 100; a total of 0 is ignored; a
// percentage that did not change neither repaints nor traces; the answers.
TEST_F(ProgressDlgTest, PercentagesFromPostedProgress) {
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    struct Case {
        uint32_t done, total;
        int percent;
    };
    for (Case c : {Case{1, 3, 33}, Case{2, 3, 66}, Case{3, 3, 100}, Case{50000000, 100000000, 50}}) {
        Progress(c.done, c.total);
        EXPECT_EQ(m_dlg.Percent(), c.percent) << c.done << " of " << c.total;
        EXPECT_EQ(m_brush.percents.back(), c.percent);
    }
    EXPECT_EQ(TraceLines("33%\n"), 1u);
    EXPECT_EQ(TraceLines("100%\n"), 1u);

    Progress(1, 3);
    const size_t paints = m_brush.percents.size();
    Progress(1, 3);
    EXPECT_EQ(m_brush.percents.size(), paints) << "the same percentage repaints once";
    EXPECT_EQ(TraceLines("33%\n"), 2u) << "and traces once";

    EXPECT_EQ(m_dlg.SendMessage(WM_UPDATE_PROGRESS, 5, 0), 0);
    EXPECT_EQ(m_dlg.Percent(), 33);
    EXPECT_EQ(m_dlg.SendMessage(WM_UPDATE_PROGRESS, 1, 3), 1);
    EXPECT_EQ(m_dlg.SendMessage(WM_PROGRESS_IGNORED, 1, 2), 0);

    // More than announced stays at 100.
    Progress(7, 5);
    EXPECT_EQ(m_dlg.Percent(), 100);
}

// Escape stops the job and hides the dialog; a transfer's late progress message does
// not bring it back. Enter only hides it: the next percentage shows it again, centred.
TEST_F(ProgressDlgTest, EscapeStopsTheJobAndEnterOnlyHides) {
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    Backend().Key(m_dlg.m_hWnd, VK_ESCAPE);
    EXPECT_TRUE(m_manager.m_bAbort.load());
    EXPECT_FALSE(m_dlg.IsWindowVisible());
    EXPECT_EQ(g_nShownSkinDialogs, 1);
    EXPECT_TRUE(m_main.IsWindowEnabled());
    Progress(2, 3);
    EXPECT_FALSE(m_dlg.IsWindowVisible()) << "a message after the stop does not show it again";

    // A new job.
    m_manager.m_bAbort = false;
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    m_dlg.SetWindowPos(0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Backend().Key(m_dlg.m_hWnd, VK_RETURN);
    EXPECT_FALSE(m_dlg.IsWindowVisible());
    EXPECT_FALSE(m_manager.m_bAbort.load()) << "the job goes on";
    Progress(1, 3);
    EXPECT_TRUE(m_dlg.IsWindowVisible());
    EXPECT_TRUE(CentredOverMain());

    // 0x52C stops the job too.
    EXPECT_EQ(m_dlg.SendMessage(WM_PROGRESS_STOP), 0);
    EXPECT_TRUE(m_manager.m_bAbort.load());
    EXPECT_FALSE(m_dlg.IsWindowVisible());
}

TEST_F(ProgressDlgTest, DraggingAnyPointMovesIt) {
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    const gui::RECT before = m_dlg.GetWindowRect();
    const gui::POINT inside{before.left + 200, before.top + 150};
    Backend().Press(inside);
    EXPECT_TRUE(Backend().Dragging());
    Backend().MoveTo({inside.x - 50, inside.y + 20});
    Backend().Release({inside.x - 50, inside.y + 20});
    EXPECT_EQ(m_dlg.GetWindowRect(), before.Offset(-50, 20));
}

// The worker sets status texts while the UI thread paints them; the last one set is the
// one shown once the worker is done.
TEST_F(ProgressDlgTest, StatusTextFromAnotherThreadWhilePainting) {
    m_dlg.SetPercent(0);
    Backend().PumpAll();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) m_dlg.SetStatusText("Checking file " + std::to_string(i));
        done = true;
    });
    while (!done) {
        m_dlg.Invalidate(false);
        Backend().PumpAll();
    }
    worker.join();
    Backend().PumpAll();
    EXPECT_EQ(m_dlg.StatusText(), "Checking file 299");
    ASSERT_FALSE(m_brush.statuses.empty());
    EXPECT_EQ(m_brush.statuses.back(), "Checking file 299");
}

}  // namespace
