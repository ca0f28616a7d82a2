// The notice page's control on the headless backend: what it opens, where, how often,
// and what it leaves alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "platform/os/Trace.h"
#include "ui/RecordingWebViews.h"
#include "ui/WebBrowser.h"

using namespace gui;

namespace {

// The tests drive a web control inside a small dialog on the headless backend, with recording web
// views in place of real ones. Navigate only accepts or refuses an address; the view is made and
// the page opened when PumpAll runs the loop. The tests then read what came of it from three
// places: the recorded opens, the backend's log of placements and the captured trace lines.
constexpr UINT kNoticeId = 1026;

CDialogTemplate MainLike() {
    CDialogTemplate t;
    t.cx = 353;  // about 795 x 530 pixels
    t.cy = 265;
    CDialogControl web;
    web.id = kNoticeId;
    web.kind = ControlKind::NativeChild;
    web.x = 171, web.y = 57, web.cx = 150, web.cy = 75;
    // Hidden at first, so that a visible control can only come from opening the notice.
    web.visible = false;
    t.controls.push_back(web);
    return t;
}

class CMainLike : public CDialog {
public:
    CMainLike() : CDialog(MainLike()) {}
    CWebBrowser m_web;

    // What the main window does once its server list is loaded.
    void OpenNotice(const std::string& address) {
        // All three calls come before the view exists. ShowWindow does not show the control after
        // a refused address or without a web view, as tests below check.
        m_web.Navigate(address, nullptr, nullptr, nullptr, nullptr);
        m_web.MoveWindow(MakeRect(20, 24, 500, 440), true);
        m_web.ShowWindow(SW_SHOW);
    }

protected:
    // Ties m_web to the template's control while the dialog is created; the tests use it only
    // after that.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kNoticeId, m_web); }
};

// The text has to match how the backend's log writes handles, since LastPlacement searches for it.
std::string Hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

class WebBrowserTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before Create so that start-up is traced too. The lambda holds `this`, so TearDown
        // has to put the previous sink back before the fixture goes.
        m_previousSink = os::SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
        ASSERT_TRUE(m_main.Create());
        m_main.ShowWindow(SW_SHOW);
        // Works off the start-up messages, so that what a test pumps later is its own doing.
        m_backend.PumpAll();
    }
    void TearDown() override {
        m_main.DestroyWindow();
        os::SetTraceSink(m_previousSink);
    }

    // The last placement of the notice control that the backend was told of.
    std::string LastPlacement() const {
        // The space at the end keeps a handle ending in 12 from matching a longer one that begins
        // the same way. With no placement logged the result is empty.
        const std::string prefix = "native child " + Hex(m_main.m_web.m_hWnd) + " ";
        std::string last;
        for (const std::string& line : m_backend.Log())
            if (line.rfind(prefix, 0) == 0) last = line.substr(prefix.size());
        return last;
    }
    // The control's rectangle in its top-level window's coordinates, as the backend gets it.
    std::string Expected(const char* shown) const {
        const RECT window = m_main.GetWindowRect();
        const POINT client = m_main.ClientToScreen(POINT{0, 0});
        // Adds the window's frame to the client position (20, 24). With a client area starting 4
        // pixels right of the window's edge, x is 24 and the right side 524.
        const LONG x = client.x - window.left + 20, y = client.y - window.top + 24;
        return "in " + Hex(m_main.m_hWnd) + " at " + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(x + 500) + "," + std::to_string(y + 440) + " " + shown;
    }
    bool Traced(const std::string& part) const {
        for (const std::string& t : m_traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    // The order matters: the kernel is built on the backend and the dialog needs both, and members
    // are destroyed in reverse.
    CHeadlessBackend m_backend{{1024, 768}};
    CKernel m_kernel{m_backend};
    CRecordingWebViews m_views;
    CMainLike m_main;
    std::vector<std::string> m_traces;
    os::TraceSink m_previousSink;
};

TEST_F(WebBrowserTest, OpensOnceAtItsPlaceAfterStartUp) {
    EXPECT_FALSE(m_main.m_web.IsWindowVisible());
    EXPECT_EQ(LastPlacement(), "") << "hidden until opened, and never placed before";
    m_main.OpenNotice("http://notice.example/news page.html");
    EXPECT_EQ(m_views.ViewsMade(), 0) << "the view is made on the next turn of the loop, not during start-up";
    m_backend.PumpAll();

    ASSERT_EQ(m_views.Opens().size(), 1u);
    EXPECT_EQ(m_views.Opens()[0].child, m_main.m_web.m_hWnd);
    EXPECT_EQ(m_views.Opens()[0].url, "http://notice.example/news%20page.html");
    EXPECT_EQ(LastPlacement(), Expected("shown"));
    EXPECT_TRUE(m_main.m_web.IsWindowVisible());
}

// The second address comes before the view is made, the third after the page has opened; the first
// one wins both times.
TEST_F(WebBrowserTest, SecondNavigateIsIgnoredAndTraced) {
    m_main.m_web.Navigate("http://notice.example/first");
    m_main.m_web.Navigate("http://notice.example/second");
    m_backend.PumpAll();
    m_main.m_web.Navigate("http://notice.example/third");
    m_backend.PumpAll();
    ASSERT_EQ(m_views.Opens().size(), 1u);
    EXPECT_EQ(m_views.Opens()[0].url, "http://notice.example/first");
    EXPECT_EQ(m_views.ViewsMade(), 1);
    EXPECT_TRUE(Traced("Navigate ignored"));
}

// A refusal is final for the control: the good address that follows opens nothing either.
TEST_F(WebBrowserTest, RefusedAddressOpensNothingEver) {
    m_main.OpenNotice("javascript:alert(1)");
    m_backend.PumpAll();
    EXPECT_FALSE(m_main.m_web.IsWindowVisible()) << "the label under the control shows";
    m_main.m_web.Navigate("http://notice.example/");
    m_backend.PumpAll();
    EXPECT_TRUE(m_views.Opens().empty());
    EXPECT_EQ(m_views.ViewsMade(), 0);
    EXPECT_TRUE(Traced("address refused"));
}

// Expected is worked out anew from the moved and enlarged window, so the control has to keep its
// place in the client area, not on the screen.
TEST_F(WebBrowserTest, RepaintResizeAndShowingAgainDoNotNavigateAgain) {
    m_main.OpenNotice("https://notice.example/");
    m_backend.PumpAll();
    m_main.Invalidate();
    m_main.UpdateWindow();
    const RECT r = m_main.GetWindowRect();
    m_main.MoveWindow(MakeRect(r.left + 10, r.top + 5, r.Width() + 40, r.Height() + 30), true);
    m_main.m_web.ShowWindow(SW_HIDE);
    m_main.m_web.ShowWindow(SW_SHOW);
    m_main.EnableWindow(false);
    m_main.EnableWindow(true);
    m_backend.PumpAll();
    EXPECT_EQ(m_views.Opens().size(), 1u);
    EXPECT_EQ(m_views.ViewsMade(), 1);
    EXPECT_EQ(LastPlacement(), Expected("shown")) << "still at (20, 24) of the client area";
}

TEST_F(WebBrowserTest, WithoutAWebViewTheControlStaysOff) {
    SetWebViewFactory(nullptr);
    m_main.OpenNotice("http://notice.example/");
    m_backend.PumpAll();
    EXPECT_FALSE(m_main.m_web.IsWindowVisible());
    EXPECT_TRUE(Traced("no web view"));
}

// Navigate leaves its work for the next turn of the loop, which here comes when the control's
// window is already gone.
TEST_F(WebBrowserTest, ControlDestroyedBeforeTheLoopTurnOpensNothing) {
    m_main.m_web.Navigate("http://notice.example/");
    m_main.m_web.DestroyWindow();
    m_backend.PumpAll();
    EXPECT_TRUE(m_views.Opens().empty());
    EXPECT_EQ(m_views.ViewsMade(), 0);
}

}  // namespace
