// Pictures of the skin for people to look at, written into the build folder
// (tests/ui/snapshots): the caption strip, each picture button's looks, the main window
// painted as the launcher paints it for each background, the region rows with a Chinese
// name, and the progress face at 0, 50 and 100 percent. Each file must read back at the
// size it was written.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/Kernel.h"
#include "platform/gui/Snapshot.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/ui/SkinFixture.h"
#include "tests/ui/SkinRecords.h"
#include "ui/SkinIds.h"

namespace skin_test {
namespace {

class SkinSnapshotTest : public SkinTest {
protected:
    // A failed ASSERT leaves only this function, so the calling test goes on to its next picture
    // and still frees its surface.
    void Write(cairo_surface_t* surface, const std::string& name) {
        const std::string path = SnapshotDir() + "/" + name + ".png";
        ASSERT_TRUE(gui::WriteSnapshot(surface, path)) << path;
        cairo_surface_t* back = gui::ReadSnapshot(path);
        ASSERT_NE(back, nullptr) << path;
        EXPECT_EQ(cairo_image_surface_get_width(back), cairo_image_surface_get_width(surface)) << path;
        EXPECT_EQ(cairo_image_surface_get_height(back), cairo_image_surface_get_height(surface)) << path;
        cairo_surface_destroy(back);
    }

    // A `width` x `height` image at `scale` on a dark backdrop, drawn by `draw` in pixels.
    cairo_surface_t* Sheet(int width, int height, double scale, const std::function<void(cairo_t*)>& draw) {
        // The surface has the scaled size, so 480 x 20 at scale 3 becomes 1440 x 60.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                                        static_cast<int>(height * scale));
        cairo_t* cr = cairo_create(s);
        // Set before the callback runs, so that it can place things in unscaled coordinates.
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 0.09, 0.11, 0.17);
        cairo_paint(cr);
        draw(cr);
        cairo_destroy(cr);
        return s;
    }

    static void Paint(cairo_t* cr, unsigned id, double x, double y) {
        gui::CBitmap bitmap;
        // A bitmap that cannot be loaded leaves a gap in the picture and does not fail the test.
        if (!bitmap.LoadBitmap(id)) return;
        cairo_set_source_surface(cr, bitmap.GetSurface(), x, y);
        cairo_paint(cr);
    }
};

TEST_F(SkinSnapshotTest, CaptionStripAndButtonLooks) {
    // The same scale as the sheets below, set before Paint loads the first bitmap.
    m_host.SetDeviceScale(3);
    cairo_surface_t* strip = Sheet(480, 20, 3, [](cairo_t* cr) { Paint(cr, skin_ids::kCaptionButtons, 0, 0); });
    Write(strip, "caption-strip");
    cairo_surface_destroy(strip);

    for (const skin_ids::ButtonLooks* button : skin_ids::kButtons) {
        const skin_ids::SkinBitmap* entry = skin_ids::Find(button->normal);
        const int looks[5] = {button->normal, button->hot, button->pressed, button->disabled, button->highlight};
        // The normal look's size serves for all five cells.
        const int gap = 8, w = entry->width, h = entry->height;
        // One gap stands before each cell and one after the last: a button 100 wide gives 5 * 108
        // + 8 = 548. The callback may capture by reference because Sheet runs it before returning.
        cairo_surface_t* sheet = Sheet(5 * (w + gap) + gap, h + 2 * gap, 3, [&](cairo_t* cr) {
            for (int i = 0; i < 5; ++i) Paint(cr, static_cast<unsigned>(looks[i]), gap + i * (w + gap), gap);
        });
        Write(sheet, std::string("looks-") + button->name);
        cairo_surface_destroy(sheet);
    }
}

// The main window as the launcher paints it: frame, caption and its buttons, then the
// client area (background, thumb, rows, "Notice", fixed buttons) and the picture buttons.
TEST_F(SkinSnapshotTest, MainWindowForEachBackground) {
    // The backend is declared first because the kernel refers to it, and both outlive the windows
    // made in the loop.
    gui::CHeadlessBackend backend{{1024, 768}};
    gui::CKernel kernel{backend};
    for (int variant = 0; variant < 3; ++variant) {
        gui::CWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, "Skyvault Launcher", gui::WS_POPUP | gui::WS_CAPTION | gui::WS_THICKFRAME,
                                 gui::MakeRect(0, 0, 795, 530), nullptr));
        ui::CSkinWindow skinWnd(wnd);
        m_brush->DrawFrame(&skinWnd);
        m_brush->DrawTitle(&skinWnd, skin_ids::kTitle);
        RECT buttons[4];
        // The rectangles hold no values until DrawSysBtn writes them through these pointers, so
        // that call must come before the loop that reads them.
        RECT* pointers[4] = {&buttons[0], &buttons[1], &buttons[2], &buttons[3]};
        m_brush->DrawSysBtn(&skinWnd, pointers, 5);
        {
            // This context covers the whole window, since the caption buttons lie outside the
            // client area.
            cairo_t* cr = wnd.GetDrawContext(true);
            const int states[4] = {0, 0, 2, 0};  // minimise shown hot
            for (int i : {0, 2}) {
                gui::CBitmap strip;
                ASSERT_TRUE(strip.LoadBitmap(skin_ids::kCaptionButtons));
                // The strip holds four states for each button, in cells 20 pixels wide. Button 2
                // in state 2 is cell 2 + 4 * 2 = 10, so the strip is shifted 200 pixels to the
                // left of the button.
                const int cell = states[i] + 4 * i;
                // The clip lets just one cell of the strip through. Restoring the context
                // afterwards drops it, as the next button's clip would otherwise be cut down to
                // nothing by this one.
                cairo_save(cr);
                cairo_rectangle(cr, buttons[i].left, buttons[i].top, 20, 20);
                cairo_clip(cr);
                cairo_set_source_surface(cr, strip.GetSurface(), buttons[i].left - 20 * cell, buttons[i].top);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            wnd.ReleaseDrawContext(cr);
        }

        CRecords records({"Azure Reach", kChineseName, "Stormwall Keep", "Cloudhaven", "Ember Spire"});
        const gui::RECT client = wnd.GetClientRect();
        // The client area is composed off screen at its own size and copied to the window in one
        // step at the end.
        CCanvas buffer(client.Width(), client.Height());
        // Text drawn after this leaves the picture behind it visible.
        buffer.Dc().SetBkMode(gui::TRANSPARENT);
        m_brush->SetDefaultFont(buffer.Skin());
        RECT areas[6] = {{655, 170, 570, 185}, {655, 190, 570, 205}};
        // Comes first because it paints the background over everything, and because it fills areas
        // 2 to 5, which DrawMainBtns needs below.
        m_brush->DrawMainPic(buffer.Skin(), &areas[2], 795, 530, variant);
        // The thumb's place for a list scrolled by one: five regions in three rows leave two steps
        // over 52 pixels, so it sits at 160 + 26 = 186.
        m_brush->DrawImage(buffer.Skin(), 746, 160 + 1 * (52 / (5 - 3)), 10);
        // Starting at region 1, the rows show regions 1 to 3. Row 0 is hovered and region 1
        // pressed, so both marks fall on the same row, the one with the Chinese name.
        m_brush->DrawServer(buffer.Skin(), records.Servers(), 0, 1, 1);
        gui::RECT notice{250, 200, 300, 220};
        buffer.Dc().DrawText("Notice", &notice, 0);
        m_brush->DrawMainBtns(buffer.Skin(), areas, -1, 1);
        cairo_t* cr = buffer.Dc().GetCairo();
        const struct {
            unsigned id;
            int x, y;
        } pictures[] = {{skin_ids::kStartHighlight, 572, 289}, {skin_ids::kScrollUpNormal, 746, 143},
                        {skin_ids::kScrollDownHot, 746, 218},  {skin_ids::kRowUnmarked, 555, 170},
                        {skin_ids::kRowMarked, 555, 190},      {skin_ids::kRowUnmarked, 555, 210},
                        {skin_ids::kUpOn, 647, 159},           {skin_ids::kDownOn, 647, 224}};
        // Painted last so that the picture buttons lie on top of the background and the rows.
        for (const auto& p : pictures) Paint(cr, p.id, p.x, p.y);

        // This context starts at the client area's corner, so the buffer goes in at (0, 0) without
        // covering the frame.
        cairo_t* window = wnd.GetDrawContext(false);
        cairo_set_source_surface(window, buffer.Surface(), 0, 0);
        cairo_paint(window);
        wnd.ReleaseDrawContext(window);
        // Taken from the kernel's surface for the window, so frame and caption are included, and
        // copied before the window is destroyed.
        cairo_surface_t* shot = Crop(kernel.Surface(wnd.GetSafeHwnd()), 0, 0, 795, 530);
        Write(shot, "main-window-" + std::to_string(variant));
        cairo_surface_destroy(shot);
        wnd.DestroyWindow();
    }
}

TEST_F(SkinSnapshotTest, RegionRowsOverTheListAndProgressFaces) {
    CRecords records({"Azure Reach", kChineseName, kInvalidName});
    CCanvas canvas(skin_ids::kMainWidth, skin_ids::kMainHeight);
    m_brush->DrawMainPic(canvas.Skin(), nullptr, skin_ids::kMainWidth, skin_ids::kMainHeight, 1);
    // Hovers row 2, whose name has the invalid bytes, and presses region 1, so both kinds of
    // marking show in one picture.
    m_brush->DrawServer(canvas.Skin(), records.Servers(), 2, 1, 0);
    // Leaves a margin around the rows, which lie between x 575 and 725 and y 167 and 225.
    cairo_surface_t* rows = Crop(canvas.Surface(), 540, 120, 250, 120);
    cairo_surface_t* big = Sheet(250, 120, 3, [&](cairo_t* cr) {
        cairo_set_source_surface(cr, rows, 0, 0);
        // Keeps pixel edges hard when the crop is enlarged three times. The filter belongs to the
        // current source, so it has to be set after the source is.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    });
    Write(big, "region-rows");
    cairo_surface_destroy(rows);
    cairo_surface_destroy(big);

    for (int percent : {0, 50, 100}) {
        CCanvas face(360, 200);
        // The finished face carries a Chinese name in its status, the other two plain text.
        std::string status = percent == 100 ? std::string("Update complete: starting ") + kChineseName
                                            : "Downloading package 3 of 7 (data.pak)";
        m_brush->DrawProgressBar(face.Skin(), RECT{6, 5, 346, 19}, percent, status, 0);
        Write(face.Surface(), "progress-" + std::to_string(percent));
    }
}

}  // namespace
}  // namespace skin_test
