// The non-client area from the fixed metrics and the default hit test, and a window's
// own hit test deciding where the pointer's messages go.
#include "platform/gui/Metrics.h"
#include "tests/platform/KernelFixture.h"

using namespace gui;
using namespace kernel_test;

namespace {

using HitTestTest = KernelTest;

TEST_F(HitTestTest, CaptionAndFrameGiveAClientAreaTwentyEightPixelsDown) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 50, 400, 300)));
    EXPECT_EQ(wnd.GetWindowRect(), MakeRect(100, 50, 400, 300));
    EXPECT_EQ(wnd.GetClientRect(), MakeRect(0, 0, 400 - 8, 300 - 28 - 4));
    EXPECT_EQ(wnd.ClientToScreen({0, 0}), (POINT{104, 78}));

    // The size calculation hook: a window that takes the caption band into its client.
    CProbe flat;
    flat.hook = [](UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (msg != WM_NCCALCSIZE) return std::nullopt;
        RECT* r = reinterpret_cast<RECT*>(lp);
        *r = r->Inflate(-kSizingFrame, -kSizingFrame);
        return 0;
    };
    ASSERT_TRUE(flat.CreateTop(MakeRect(0, 0, 200, 100)));
    EXPECT_EQ(flat.ClientToScreen({0, 0}), (POINT{4, 4}));
    EXPECT_EQ(flat.GetClientRect(), MakeRect(0, 0, 192, 92));
}

// Every border, corner and the caption of a 400 x 300 window at (100, 50).
TEST_F(HitTestTest, DefaultCodesAtEveryBorderCornerAndTheCaption) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 50, 400, 300)));
    struct Row {
        POINT p;
        LRESULT code;
    } rows[] = {
        {{300, 200}, HTCLIENT},      {{104, 78}, HTCLIENT},       {{300, 60}, HTCAPTION},
        {{300, 54}, HTCAPTION},      {{300, 77}, HTCAPTION},      {{100, 200}, HTLEFT},
        {{103, 200}, HTLEFT},        {{499, 200}, HTRIGHT},       {{496, 200}, HTRIGHT},
        {{300, 50}, HTTOP},          {{300, 53}, HTTOP},          {{300, 349}, HTBOTTOM},
        {{300, 346}, HTBOTTOM},      {{100, 50}, HTTOPLEFT},      {{120, 50}, HTTOPLEFT},      {{130, 50}, HTTOP},
        {{100, 60}, HTTOPLEFT},      {{499, 50}, HTTOPRIGHT},     {{499, 70}, HTTOPRIGHT},
        {{100, 349}, HTBOTTOMLEFT},  {{110, 349}, HTBOTTOMLEFT},  {{499, 349}, HTBOTTOMRIGHT},
        {{499, 330}, HTBOTTOMRIGHT}, {{99, 200}, HTNOWHERE},      {{500, 200}, HTNOWHERE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, PointToLParam(r.p)), r.code)
            << "at " << r.p.x << "," << r.p.y;

    // Without a sizing frame the border is a plain border.
    CProbe fixed;
    ASSERT_TRUE(fixed.CreateTop(MakeRect(0, 0, 200, 100), WS_POPUP | WS_CAPTION));
    EXPECT_EQ(fixed.SendMessage(WM_NCHITTEST, 0, PointToLParam({0, 50})), HTBORDER);
    EXPECT_EQ(fixed.SendMessage(WM_NCHITTEST, 0, PointToLParam({50, 10})), HTCAPTION);
}

// A window whose hit test turns its left border into client area gets client mouse
// moves there, with a negative x; its caption stays non-client, in screen coordinates.
TEST_F(HitTestTest, PointerIsRoutedByTheWindowsOwnHitTest) {
    CProbe wnd;
    wnd.hook = [&](UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (msg != WM_NCHITTEST) return std::nullopt;
        const LRESULT code = wnd.Base(WM_NCHITTEST, 0, lp);
        return code == HTLEFT ? HTCLIENT : code;
    };
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 50, 400, 300)));
    wnd.ShowWindow(SW_SHOW);
    m_backend.PumpAll();
    wnd.log.clear();

    m_backend.MoveTo({101, 200});
    ASSERT_EQ(wnd.Count(WM_MOUSEMOVE), 1u);
    EXPECT_EQ(LParamToPoint(wnd.Of(WM_MOUSEMOVE)[0].lParam), (POINT{-3, 122}));
    m_backend.MoveTo({300, 60});
    ASSERT_EQ(wnd.Count(WM_NCMOUSEMOVE), 1u);
    EXPECT_EQ(wnd.Of(WM_NCMOUSEMOVE)[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(LParamToPoint(wnd.Of(WM_NCMOUSEMOVE)[0].lParam), (POINT{300, 60}));
    // Each pointer message was preceded by WM_SETCURSOR.
    EXPECT_EQ(wnd.Count(WM_SETCURSOR), 2u);
}

}  // namespace
