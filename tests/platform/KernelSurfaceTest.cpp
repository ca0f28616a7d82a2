// A window's backing surface as the window code reaches it: paint and window device
// contexts, the window region, the scale factor, and bitmap handles in static pictures.
#include "platform/gui/Bitmap.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/PaintDC.h"
#include "platform/gui/Region.h"
#include "platform/gui/Static.h"
#include "platform/gui/WindowDC.h"
#include "tests/platform/KernelFixture.h"
#include "tests/support/ImageCompare.h"

using namespace gui;
using namespace kernel_test;
using testing_support::PixelAt;

namespace {

using SurfaceTest = KernelTest;

constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_THICKFRAME;

// Paints its client area red through a CPaintDC, recording what it was asked to paint.
class CRedPainter : public CProbe {
public:
    RECT lastPaint{};

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        lastPaint = dc.PaintStruct().rcPaint;
        dc.FillSolidRect(GetClientRect(), RGB(255, 0, 0));
    }
};

// A paint context is clipped to the update region; a window context reaches the
// non-client area and shows without a paint pass; a client context starts at the client
// area and stays inside it.
TEST_F(SurfaceTest, PaintAndWindowContextsDrawWhereTheyShould) {
    CRedPainter wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 200, 150), kFramed));
    wnd.ShowWindow(SW_SHOW);
    m_backend.PumpAll();
    cairo_surface_t* s = m_kernel.Surface(wnd.m_hWnd);
    EXPECT_EQ(PixelAt(s, 4 + 10, 28 + 10), 0xFFFF0000u);

    {
        CWindowDC dc(&wnd);
        ASSERT_TRUE(dc.IsValid());
        dc.FillSolidRect(0, 0, 200, 28, RGB(0, 0, 255));
    }
    EXPECT_EQ(PixelAt(s, 100, 2), 0xFF0000FFu) << "the caption band is the window context's";
    const int presents = m_backend.Presents();
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(-10, -10, 30, 30, RGB(0, 255, 0));
    }
    EXPECT_GT(m_backend.Presents(), presents) << "drawing outside a paint pass shows at once";
    EXPECT_EQ(PixelAt(s, 4, 28), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(s, 3, 27), 0xFF0000FFu) << "a client context stays in the client area";

    // Only the invalidated part is repainted; the rest keeps the green.
    const RECT part = MakeRect(50, 40, 20, 10);
    wnd.InvalidateRect(&part, false);
    m_backend.PumpAll();
    EXPECT_EQ(wnd.lastPaint, part);
    EXPECT_EQ(PixelAt(s, 4 + 55, 28 + 45), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(s, 4 + 5, 28 + 5), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(s, 4 + 75, 28 + 45), 0xFFFF0000u);  // painted before, untouched since

    {
        CWindowDC dead(nullptr);
        EXPECT_FALSE(dead.IsValid());
    }
}

// Outside its region a window takes no pointer input: the point belongs to whatever lies
// below. The backend gets the region as the window's shape.
TEST_F(SurfaceTest, WindowRegionShapesInputAndTheNativeWindow) {
    CProbe below, shaped;
    ASSERT_TRUE(below.CreateTop(MakeRect(0, 0, 300, 300), WS_POPUP));
    ASSERT_TRUE(shaped.CreateTop(MakeRect(50, 50, 100, 100), WS_POPUP));
    below.ShowWindow(SW_SHOW);
    shaped.ShowWindow(SW_SHOW);
    CRgn rgn;
    ASSERT_TRUE(rgn.CreateRectRgn(0, 0, 50, 100));  // the left half
    ASSERT_EQ(shaped.SetWindowRgn(&rgn, true), 1);
    rgn = CRgn();  // the window keeps its own copy
    m_backend.PumpAll();
    EXPECT_EQ(m_backend.Shape(shaped.m_hWnd), (std::vector<RECT>{MakeRect(0, 0, 50, 100)}));

    below.log.clear();
    shaped.log.clear();
    m_backend.Click({60, 60});   // inside the region
    m_backend.Click({130, 60});  // in the window's rectangle, outside its region
    ASSERT_EQ(shaped.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(LParamToPoint(shaped.Of(WM_LBUTTONDOWN)[0].lParam), (POINT{10, 10}));
    ASSERT_EQ(below.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(LParamToPoint(below.Of(WM_LBUTTONDOWN)[0].lParam), (POINT{130, 60}));

    ASSERT_EQ(shaped.SetWindowRgn(nullptr, false), 1);
    EXPECT_TRUE(m_backend.Shape(shaped.m_hWnd).empty());
    shaped.SetForegroundWindow();  // the click below raised the other window
    m_backend.Click({130, 60});
    EXPECT_EQ(shaped.Count(WM_LBUTTONDOWN), 2u);
}

// At scale 2 the surface has twice the pixels in each direction, and drawing addressed
// in logical pixels lands on whole device pixels: a one-pixel line stays two device
// pixels wide with nothing smeared beside it.
TEST(SurfaceScaleTest, ScaledWindowDrawsCrisplyAtItsLogicalSize) {
    CHeadlessBackend backend;
    backend.SetScale(2);
    CKernel kernel(backend);
    CRedPainter wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 100, 60), WS_POPUP));
    wnd.ShowWindow(SW_SHOW);
    backend.PumpAll();
    cairo_surface_t* s = kernel.Surface(wnd.m_hWnd);
    EXPECT_EQ(cairo_image_surface_get_width(s), 200);
    EXPECT_EQ(cairo_image_surface_get_height(s), 120);
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(10, 0, 1, 60, RGB(0, 0, 0));
    }
    EXPECT_EQ(PixelAt(s, 20, 50), 0xFF000000u);
    EXPECT_EQ(PixelAt(s, 21, 50), 0xFF000000u);
    EXPECT_EQ(PixelAt(s, 19, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(s, 22, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(s, 199, 119), 0xFFFF0000u) << "the whole surface is the window";

    // A resize keeps the scale.
    wnd.SetWindowPos(0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    backend.PumpAll();
    s = kernel.Surface(wnd.m_hWnd);
    EXPECT_EQ(cairo_image_surface_get_width(s), 100);
    EXPECT_EQ(PixelAt(s, 99, 79), 0xFFFF0000u);
}

// A static picture takes a bitmap handle with no provider installed by the application.
TEST_F(SurfaceTest, StaticPictureShowsABitmapHandleByDefault) {
    CProbe top;
    ASSERT_TRUE(top.CreateTop(MakeRect(0, 0, 100, 100), WS_POPUP));
    CStatic picture;
    ASSERT_TRUE(picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, MakeRect(5, 5, 1, 1), &top, 7));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(12, 8));
    {
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        mem.SelectObject(&bitmap);
        mem.FillSolidRect(0, 0, 12, 8, RGB(0, 128, 0));
    }
    picture.SendMessage(STM_SETIMAGE, IMAGE_BITMAP, bitmap.GetSafeHandle());
    EXPECT_EQ(picture.GetWindowRect(), MakeRect(5, 5, 12, 8));
    top.ShowWindow(SW_SHOW);
    m_backend.PumpAll();
    EXPECT_EQ(PixelAt(m_kernel.Surface(top.m_hWnd), 5 + 11, 5 + 7), 0xFF008000u);
}

}  // namespace

namespace {

// A new window hears its first size and place right after WM_CREATE, as after every
// later change; the metrics the dialogs read are the fixed ones and the backend's screen.
TEST_F(SurfaceTest, NewWindowIsToldItsSizeAndTheScreenIsTheBackends) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(30, 40, 200, 150), kFramed));
    std::vector<UINT> order;
    for (const Msg& m : wnd.log)
        if (m.msg == WM_CREATE || m.msg == WM_SIZE || m.msg == WM_MOVE) order.push_back(m.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE}));
    ASSERT_EQ(wnd.Count(WM_SIZE), 1u);
    EXPECT_EQ(wnd.Of(WM_SIZE)[0].lParam, MAKELPARAM(200 - 8, 150 - 32));
    ASSERT_EQ(wnd.Count(WM_MOVE), 1u);
    EXPECT_EQ(wnd.Of(WM_MOVE)[0].lParam, MAKELPARAM(34, 68));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME), 28);
}

}  // namespace
