// The brush on a window of the headless kernel through the launcher's window adapter:
// the caption buttons' rectangles, the frame and the caption band painted into the
// non-client area only, and the progress dialog's shape handed to the host.
#include <gtest/gtest.h>

#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/support/ImageCompare.h"
#include "tests/ui/SkinFixture.h"

namespace skin_test {
namespace {

using testing_support::PixelAt;

// Has the brush draw on a real window of the headless kernel and reads the result back. Open
// creates the window and wraps it in the adapter; the brush, which comes from the base fixture,
// then works through that adapter. The tests look at returned rectangles, at pixels of the
// kernel's surface or at the shape the backend received. Open has to run first, since m_skinWnd is
// null until then.
class SkinWindowTest : public SkinTest {
protected:
    // A top-level window `width` x `height` with a caption and a sizing frame.
    void Open(int width, int height, const std::string& text = "Skyvault Launcher",
              gui::DWORD style = gui::WS_POPUP | gui::WS_CAPTION | gui::WS_THICKFRAME) {
        ASSERT_TRUE(m_wnd.CreateEx(0, text, style, gui::MakeRect(50, 40, width, height), nullptr));
        m_skinWnd = std::make_unique<ui::CSkinWindow>(m_wnd);
    }
    cairo_surface_t* Surface() { return m_kernel.Surface(m_wnd.GetSafeHwnd()); }

    // Order matters here: the kernel is built on the backend, and destruction runs in reverse, so
    // the adapter goes before its window and both go before the kernel.
    gui::CHeadlessBackend m_backend{{1024, 768}};
    gui::CKernel m_kernel{m_backend};
    gui::CWnd m_wnd;
    std::unique_ptr<ui::CSkinWindow> m_skinWnd;
};

TEST_F(SkinWindowTest, DrawSysBtnWritesEachPresentButtonsRectangle) {
    Open(795, 530);
    const RECT none{};
    struct Case {
        int mask;
        RECT expected[4];
    };
    // Bit i of the mask stands for slot i. Buttons are 20 pixels wide, step left by 22 and close
    // up over absent ones: mask 5 has bits 0 and 2, so slot 2 lands at 747, where slot 1 sits
    // under mask 15.
    const Case cases[] = {
        {0, {none, none, none, none}},
        {1, {{769, 4, 789, 24}, none, none, none}},
        {5, {{769, 4, 789, 24}, none, {747, 4, 767, 24}, none}},
        {15, {{769, 4, 789, 24}, {747, 4, 767, 24}, {725, 4, 745, 24}, {703, 4, 723, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        RECT rects[4];
        // The -7 filler proves that the slots of absent buttons are written too, as empty
        // rectangles.
        for (RECT& r : rects) r = RECT{-7, -7, -7, -7};
        RECT* pointers[4] = {&rects[0], &rects[1], &rects[2], &rects[3]};
        m_brush->DrawSysBtn(m_skinWnd.get(), pointers, c.mask);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rects[i].left, c.expected[i].left) << i;
            EXPECT_EQ(rects[i].top, c.expected[i].top) << i;
            EXPECT_EQ(rects[i].right, c.expected[i].right) << i;
            EXPECT_EQ(rects[i].bottom, c.expected[i].bottom) << i;
        }
    }
    // A missing pointer is skipped; the others are still written.
    RECT close{}, minimise{};
    RECT* pointers[4] = {&close, nullptr, &minimise, nullptr};
    m_brush->DrawSysBtn(m_skinWnd.get(), pointers, 5);
    EXPECT_EQ(close.left, 769);
    EXPECT_EQ(minimise.left, 747);
}

TEST_F(SkinWindowTest, FrameAndTitlePaintTheNonClientAreaOnly) {
    Open(400, 300);
    cairo_surface_t* surface = Surface();
    ASSERT_NE(surface, nullptr);
    const uint32_t clientBefore = PixelAt(surface, 200, 150);
    m_brush->DrawFrame(m_skinWnd.get());
    m_brush->DrawTitle(m_skinWnd.get(), 2008);
    // Kept as a snapshot, because the second DrawTitle below paints on the same surface.
    cairo_surface_t* titled = Crop(surface, 0, 0, 400, 300);

    const uint32_t unpainted = 0xFF000000u | gui::kUnpaintedFrameColour;
    const gui::POINT nonClient[] = {{100, 2}, {100, 14}, {1, 150}, {398, 150}, {200, 298}, {2, 298}};
    for (gui::POINT p : nonClient) {
        const uint32_t pixel = PixelAt(titled, p.x, p.y);
        EXPECT_NE(pixel, unpainted) << p.x << ", " << p.y;
        EXPECT_EQ(pixel >> 24, 0xFFu) << p.x << ", " << p.y;
    }
    EXPECT_EQ(PixelAt(titled, 200, 150), clientBefore);
    // The frame is 4 pixels wide and the caption ends at 28, so this is the client area's first
    // pixel.
    EXPECT_EQ(PixelAt(titled, 4, 28), clientBefore) << "the client area's corner was painted over";

    // The window text is drawn on the band.
    m_wnd.SetWindowText("");
    m_brush->DrawTitle(m_skinWnd.get(), 2008);
    cairo_surface_t* untitled = Crop(surface, 0, 0, 400, 300);
    cairo_surface_t* a = Crop(titled, 32, 0, 150, 28);
    cairo_surface_t* b = Crop(untitled, 32, 0, 150, 28);
    EXPECT_GT(ChangedShare(a, b), 0.05);
    for (cairo_surface_t* s : {titled, untitled, a, b}) cairo_surface_destroy(s);
}

TEST_F(SkinWindowTest, SetWindowRgnShapesTheProgressDialogWithRoundedCorners) {
    Open(366, 206, "", gui::WS_POPUP | gui::WS_DLGFRAME);
    // Shape 0 is tried first, while no earlier shape could hide its effect.
    m_brush->SetWindowRgn(m_skinWnd.get(), 0);
    EXPECT_TRUE(m_backend.Shape(m_wnd.m_hWnd).empty()) << "only shape 1 is known";
    m_brush->SetWindowRgn(m_skinWnd.get(), 1);
    EXPECT_FALSE(m_backend.Shape(m_wnd.m_hWnd).empty()) << "the window is shaped";
    const gui::CRgn& region = m_skinWnd->Region();
    EXPECT_EQ(region.GetRgnBox(), (gui::RECT{0, 0, 366, 206}));
    // Right and bottom are exclusive, so (365, 205) is the last pixel of the 366 x 206 box. (1, 1)
    // is outside too: the cut is deeper than one pixel.
    for (gui::POINT corner : {gui::POINT{0, 0}, {365, 0}, {0, 205}, {365, 205}, {1, 1}})
        EXPECT_FALSE(region.PtInRegion(corner)) << corner.x << ", " << corner.y;
    for (gui::POINT inside : {gui::POINT{183, 103}, {183, 0}, {0, 103}, {365, 103}, {10, 3}})
        EXPECT_TRUE(region.PtInRegion(inside)) << inside.x << ", " << inside.y;
}

}  // namespace
}  // namespace skin_test
