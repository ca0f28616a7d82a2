// Input routing: disabled windows, the window manager's close request, capture and
// the caption drag, the minimum tracking size, and the static picture control.
#include "platform/gui/ImageProvider.h"
#include "platform/gui/Static.h"
#include "tests/platform/KernelFixture.h"

using namespace gui;
using namespace kernel_test;

namespace {

using InputTest = KernelTest;

constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_THICKFRAME;

TEST_F(InputTest, DisabledWindowAndItsChildrenGetNoPointerOrKeys) {
    CProbe top, child;
    ASSERT_TRUE(top.CreateTop(MakeRect(0, 0, 300, 200)));
    ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 50, 50), top.m_hWnd, 5));
    top.ShowWindow(SW_SHOW);
    m_backend.PumpAll();
    child.SetCapture();  // a window that holds the pointer loses it with its top's input
    top.EnableWindow(false);
    EXPECT_EQ(GetCapture(), nullptr);
    top.log.clear();
    child.log.clear();

    m_backend.Click({30, 50});   // over the child
    m_backend.Click({200, 150}); // over the parent's client area
    m_backend.Click({100, 10});  // caption
    m_backend.Key(top.m_hWnd, VK_ESCAPE);
    EXPECT_TRUE(top.log.empty());
    EXPECT_TRUE(child.log.empty());

    top.EnableWindow(true);
    m_backend.Click({30, 50});
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(LParamToPoint(child.Of(WM_LBUTTONDOWN)[0].lParam), (POINT{16, 12}));
}

TEST_F(InputTest, CloseRequestBecomesCloseCommandUnlessDisabled) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 300, 200)));
    wnd.ShowWindow(SW_SHOW);
    wnd.EnableWindow(false);
    m_backend.CloseRequest(wnd.m_hWnd);
    EXPECT_TRUE(wnd.IsWindow());
    EXPECT_EQ(wnd.Count(WM_CLOSE), 0u);

    wnd.EnableWindow(true);
    const HWND h = wnd.m_hWnd;
    m_backend.CloseRequest(h);
    ASSERT_EQ(wnd.Count(WM_SYSCOMMAND), 1u);
    EXPECT_EQ(wnd.Of(WM_SYSCOMMAND)[0].wParam, SC_CLOSE);
    EXPECT_EQ(wnd.Count(WM_CLOSE), 1u);
    EXPECT_EQ(wnd.Count(WM_DESTROY), 1u);  // the default close destroys it
    EXPECT_FALSE(IsWindow(h));
}

// A press on the caption hands the move to the window manager; the window follows,
// and as the window manager keeps the release, the kernel drops the capture itself.
TEST_F(InputTest, CaptionDragMovesTheWindowAndClearsCapture) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 100, 300, 200), kFramed));
    wnd.ShowWindow(SW_SHOW);
    wnd.hook = [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCLBUTTONDOWN && wp == static_cast<WPARAM>(HTCAPTION)) wnd.SetCapture();
        return std::nullopt;
    };
    m_backend.Press({200, 110});
    ASSERT_TRUE(m_backend.Dragging());
    EXPECT_EQ(wnd.Of(WM_SYSCOMMAND).at(0).wParam, SC_DRAGMOVE);
    m_backend.MoveTo({250, 90});
    m_backend.Release({260, 95});
    EXPECT_EQ(wnd.GetWindowRect(), MakeRect(160, 85, 300, 200));
    EXPECT_EQ(m_backend.NativeRect(wnd.m_hWnd), MakeRect(160, 85, 300, 200));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(wnd.Count(WM_CAPTURECHANGED), 1u);
    EXPECT_EQ(wnd.Count(WM_LBUTTONUP) + wnd.Count(WM_NCLBUTTONUP), 0u);
}

// With capture, moves and the release arrive in client coordinates wherever they are.
TEST_F(InputTest, CapturedPointerGetsClientMessagesEverywhere) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 100, 300, 200), kFramed));
    wnd.ShowWindow(SW_SHOW);
    wnd.SetCapture();
    m_backend.MoveTo({50, 110});  // outside, left of the window
    m_backend.Release({200, 105});  // over the caption
    ASSERT_EQ(wnd.Count(WM_MOUSEMOVE), 1u);
    EXPECT_EQ(LParamToPoint(wnd.Of(WM_MOUSEMOVE)[0].lParam), (POINT{-54, -18}));
    EXPECT_EQ(wnd.Count(WM_LBUTTONUP), 1u);
    EXPECT_EQ(wnd.Count(WM_NCLBUTTONUP), 0u);
}

// A resize by the bottom border stops at the window's minimum tracking height.
TEST_F(InputTest, ResizeHonoursMinimumTrackingSize) {
    CProbe wnd;
    wnd.hook = [](UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize.y = 490;
        return std::nullopt;
    };
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 345, 600), kFramed));
    wnd.ShowWindow(SW_SHOW);
    m_backend.Press({100, 598});
    ASSERT_TRUE(m_backend.Dragging());
    m_backend.MoveTo({100, 400});
    m_backend.Release({100, 400});
    EXPECT_EQ(wnd.GetWindowRect(), MakeRect(0, 0, 345, 490));
    const auto sizes = wnd.Of(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(GET_Y_LPARAM(sizes.back().lParam), 490 - 28 - 4);
}

class CFixedImages : public IImageProvider {
public:
    bool ImageSize(LPARAM image, SIZE& size) override {
        if (image != 7) return false;
        size = {60, 20};
        return true;
    }
    void DrawImage(cairo_t*, LPARAM, POINT) override { ++draws; }
    int draws = 0;
};

// The static picture control: sized to its bitmap; with SS_NOTIFY the click command
// is sent on the press, before the press returns, and a quick second press sends the
// double-click notification instead; hiding it invalidates what it covered.
TEST_F(InputTest, StaticPictureControl) {
    CFixedImages images;
    SetImageProvider(&images);
    CProbe dlg;
    ASSERT_TRUE(dlg.CreateTop(MakeRect(0, 0, 400, 300), WS_POPUP));
    CStatic pic;
    ASSERT_TRUE(pic.Create("", SS_BITMAP | SS_NOTIFY | WS_VISIBLE, MakeRect(20, 30, 5, 5), &dlg, 1083));
    pic.SetBitmap(7);
    EXPECT_EQ(pic.GetWindowRect(), MakeRect(20, 30, 60, 20));
    dlg.ShowWindow(SW_SHOW);
    m_backend.PumpAll();
    EXPECT_GT(images.draws, 0);
    dlg.log.clear();

    m_backend.Press({30, 35});
    ASSERT_EQ(dlg.Count(WM_COMMAND), 1u);  // already, before the release
    EXPECT_EQ(dlg.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(1083, STN_CLICKED));
    m_backend.Release({30, 35});
    m_backend.Advance(100);
    m_backend.Click({31, 36});
    ASSERT_EQ(dlg.Count(WM_COMMAND), 2u);
    EXPECT_EQ(dlg.Of(WM_COMMAND)[1].wParam, MAKEWPARAM(1083, STN_DBLCLK));
    m_backend.Advance(1000);
    m_backend.Click({31, 36});
    EXPECT_EQ(dlg.Of(WM_COMMAND).at(2).wParam, MAKEWPARAM(1083, STN_CLICKED));

    // Without SS_NOTIFY the pointer passes through to the parent.
    CStatic plain;
    ASSERT_TRUE(plain.Create("", SS_BITMAP | WS_VISIBLE, MakeRect(200, 30, 50, 50), &dlg, 1084));
    dlg.log.clear();
    m_backend.Click({210, 40});
    EXPECT_EQ(dlg.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(dlg.Count(WM_COMMAND), 0u);

    // Hiding and shrinking uncover parent area, which is to be painted again.
    m_backend.PumpAll();
    CWindowRecord* top = m_kernel.Find(dlg.m_hWnd);
    ASSERT_TRUE(top->update.IsEmpty());
    pic.SetWindowPos(0, 0, 30, 10, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(top->update.Covers(MakeRect(50, 30, 30, 20)));  // right part it left
    EXPECT_TRUE(top->update.Covers(MakeRect(20, 40, 60, 10)));  // lower part it left
    m_backend.PumpAll();
    pic.ShowWindow(SW_HIDE);
    EXPECT_TRUE(top->update.Covers(MakeRect(20, 30, 30, 10)));
    m_backend.PumpAll();
    SetImageProvider(nullptr);
}

TEST_F(InputTest, ClassCursorIsRestoredBeforeEachPointerMessage) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 300, 200), kFramed));
    wnd.SetClassCursor(IDC_HAND);
    wnd.ShowWindow(SW_SHOW);
    m_backend.MoveTo({100, 100});
    EXPECT_EQ(m_backend.Cursor(wnd.m_hWnd), IDC_HAND);
    m_backend.SetCursor(wnd.m_hWnd, 1234);  // as a handler setting its own cursor
    m_backend.MoveTo({100, 10});            // caption
    EXPECT_EQ(m_backend.Cursor(wnd.m_hWnd), IDC_ARROW);
    m_backend.SetCursor(wnd.m_hWnd, 1234);
    m_backend.MoveTo({120, 120});
    EXPECT_EQ(m_backend.Cursor(wnd.m_hWnd), IDC_HAND);
}

}  // namespace
