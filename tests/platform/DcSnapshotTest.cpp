// Device contexts against bare cairo and pango: a scene of fills, blits and text drawn
// both ways must give the same pixels, snapshots included; blits between memory
// contexts keep every pixel; selecting objects hands back what was selected before.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include "platform/gui/Dc.h"
#include "platform/gui/FontMap.h"
#include "platform/gui/Snapshot.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ImagesMatch;
using testing_support::PixelAt;

constexpr int kWidth = 240, kHeight = 140;

// A 60 x 40 picture of four coloured quadrants with a white diagonal, so that a blit
// from the wrong offset shows.
cairo_surface_t* MakePicture() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    cairo_t* cr = cairo_create(s);
    const double colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    // The remainder picks the column and the quotient the row: q = 2 gives (0, 20), the blue
    // quadrant at the lower left.
    for (int q = 0; q < 4; ++q) {
        cairo_set_source_rgb(cr, colours[q][0], colours[q][1], colours[q][2]);
        cairo_rectangle(cr, (q % 2) * 30, (q / 2) * 20, 30, 20);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    // The line falls 40 pixels over 60, so it passes through (15, 10), the source offset that the
    // scene's first blit uses.
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 60, 40);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return s;
}

const char kLatin[] = "Skyvault 1.0";
const char kCjkCodePage[] = "\xD6\xD0\xCE\xC4 abc";          // the same text in CP936 ...
const char kCjkUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87 abc";      // ... and in UTF-8
const char kNotice[] = "Notice and more";

// The scene through the device context.
cairo_surface_t* DrawWithDc(cairo_surface_t* picture) {
    gui::CBitmap buffer, source;
    buffer.CreateBitmap(kWidth, kHeight);
    // The bitmap gets a reference of its own to release; the caller keeps the one it already had.
    source.Attach(cairo_surface_reference(picture));
    gui::CDC dc, sourceDc;
    dc.CreateCompatibleDC(nullptr);
    sourceDc.CreateCompatibleDC(&dc);
    // Declared after the contexts and bitmaps, the scoped selections are undone first on return,
    // while everything they refer to still exists.
    gui::CScopedSelectObject<gui::CBitmap> selectBuffer(dc, &buffer);
    gui::CScopedSelectObject<gui::CBitmap> selectSource(sourceDc, &source);

    dc.FillSolidRect(0, 0, kWidth, kHeight, gui::RGB(0, 0, 0));
    // A RECT holds edges, not a size: from 10 to 60 and from 10 to 40 is 50 x 30 pixels.
    dc.FillSolidRect(gui::RECT{10, 10, 60, 40}, gui::RGB(200, 30, 40));
    // Takes source columns 15 to 44 and rows 10 to 29, which touch all four quadrants, so a wrong
    // offset in either direction moves a colour border.
    dc.BitBlt(100, 20, 30, 20, &sourceDc, 15, 10, gui::SRCCOPY);
    dc.BitBlt(170, 5, 60, 40, &sourceDc, 0, 0, gui::SRCCOPY);

    gui::CFont font;
    font.CreateFont(gui::kDefaultFontFamilies, 14);
    gui::CScopedSelectObject<gui::CFont> selectFont(dc, &font);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(gui::RGB(255, 255, 255));
    dc.TextOut(8, 60, kLatin);
    dc.SetBkMode(gui::OPAQUE);
    dc.SetBkColor(gui::RGB(0, 0, 160));
    dc.SetTextColor(gui::RGB(255, 255, 0));
    dc.TextOut(8, 85, kCjkCodePage);
    dc.SetBkMode(gui::TRANSPARENT);
    // Only 50 pixels wide, too narrow for the notice, so that the default clipping of format 0
    // comes into play.
    gui::RECT rc{120, 80, 170, 100};
    dc.DrawText(kNotice, &rc, 0);
    // The buffer bitmap is destroyed on return. The extra reference keeps its surface alive, and
    // the caller must release it.
    return cairo_surface_reference(buffer.GetSurface());
}

// The same scene written directly against cairo and pango, with the font options and
// resolution the drawing layer promises, on its font map.
cairo_surface_t* DrawBare(cairo_surface_t* picture) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 40 / 255.0);
    cairo_rectangle(cr, 10, 10, 50, 30);
    cairo_fill(cr);
    // SOURCE replaces the pixels as SRCCOPY does. OVER comes back before the text, whose smoothed
    // edges are blended with what lies below.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Cairo wants the place of the picture's origin, not an offset into it: with the origin at
    // (85, 10), source pixel (15, 10) lands on (100, 20).
    cairo_set_source_surface(cr, picture, 100 - 15, 20 - 10);
    cairo_rectangle(cr, 100, 20, 30, 20);
    cairo_fill(cr);
    cairo_set_source_surface(cr, picture, 170, 5);
    cairo_rectangle(cr, 170, 5, 60, 40);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    PangoContext* context = pango_font_map_create_context(gui::FontMap());
    pango_cairo_context_set_font_options(context, options);
    pango_cairo_context_set_resolution(context, 96);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, "DejaVu Sans,WenQuanYi Micro Hei");
    // An absolute size is in device units times PANGO_SCALE, so this is 14 pixels whatever the
    // resolution; a plain size would be taken as points and scaled by the 96 dpi.
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);

    pango_layout_set_text(layout, kLatin, -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 8, 60);
    pango_cairo_show_layout(cr, layout);

    pango_layout_set_text(layout, kCjkUtf8, -1);
    int w = 0, h = 0;
    // OPAQUE mode fills the whole text cell, not just the ink, so the background takes the
    // layout's logical size and is painted before the glyphs.
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_set_source_rgb(cr, 0, 0, 160 / 255.0);
    cairo_rectangle(cr, 8, 85, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_move_to(cr, 8, 85);
    pango_cairo_show_layout(cr, layout);

    pango_layout_set_text(layout, kNotice, -1);
    cairo_save(cr);
    cairo_rectangle(cr, 120, 80, 50, 20);
    cairo_clip(cr);
    // Still yellow: the device context's text colour was not changed after the line before.
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_move_to(cr, 120, 80);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    return s;
}

TEST(DcSnapshotTest, SceneMatchesBareCairoAndSurvivesThePngFile) {
    cairo_surface_t* picture = MakePicture();
    cairo_surface_t* actual = DrawWithDc(picture);
    cairo_surface_t* expected = DrawBare(picture);
    EXPECT_TRUE(ImagesMatch(actual, expected, 0, "dc-scene"));

    // The scene is not trivially equal: text and blits put their pixels where expected.
    EXPECT_FALSE(testing_support::InkBounds(actual, 0x000000).IsEmpty());
    // Destination (100, 20) shows source (15, 10). The next two points show source (16, 15) and
    // (43, 12), both well clear of the diagonal, which is near rows 11 and 29 in those columns.
    EXPECT_EQ(PixelAt(actual, 100, 20), 0xFFFFFFFFu) << "the diagonal at the source offset (15, 10)";
    EXPECT_EQ(PixelAt(actual, 101, 25), 0xFFFF0000u) << "red quadrant";
    EXPECT_EQ(PixelAt(actual, 128, 22), 0xFF00FF00u) << "green quadrant";
    EXPECT_EQ(PixelAt(actual, 8 + 1, 85 + 1), 0xFF0000A0u) << "opaque background behind the text";

    testing_support::CTempDir dir;
    ASSERT_TRUE(gui::WriteSnapshot(actual, dir / "scene.png"));
    cairo_surface_t* reread = gui::ReadSnapshot(dir / "scene.png");
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(ImagesMatch(reread, expected, 0, "dc-scene-png"));
    // A file that cannot be read gives null, not a surface in an error state.
    EXPECT_EQ(gui::ReadSnapshot(dir / "missing.png"), nullptr);

    cairo_surface_destroy(reread);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
    cairo_surface_destroy(picture);
}

// Clipped DrawText in the scene stays inside its rectangle.
TEST(DcSnapshotTest, ClippedTextStaysInItsRectangle) {
    cairo_surface_t* picture = MakePicture();
    cairo_surface_t* actual = DrawWithDc(picture);
    // The rectangle ends before column 170, so text that ran on would show here. The large picture
    // also starts at column 170 but ends at row 44, which leaves this area plain black background.
    for (int y = 78; y < 110; ++y)
        for (int x = 170; x < 240; ++x)
            ASSERT_EQ(PixelAt(actual, x, y), 0xFF000000u) << x << "," << y;
    cairo_surface_destroy(actual);
    cairo_surface_destroy(picture);
}

TEST(DcSnapshotTest, MemoryBlitRoundTripKeepsEveryPixel) {
    cairo_surface_t* picture = MakePicture();
    gui::CBitmap original, copy, back;
    original.Attach(cairo_surface_reference(picture));
    copy.CreateBitmap(60, 40);
    back.CreateBitmap(60, 40);
    gui::CDC a, b;
    a.CreateCompatibleDC(nullptr);
    b.CreateCompatibleDC(nullptr);
    a.SelectObject(&original);
    b.SelectObject(&copy);
    ASSERT_TRUE(b.BitBlt(0, 0, 60, 40, &a, 0, 0, gui::SRCCOPY));
    // Context a now draws on `back`, while b still holds the copy, so the pixels return through a
    // second bitmap and not straight from the original.
    a.SelectObject(&back);
    ASSERT_TRUE(a.BitBlt(0, 0, 60, 40, &b, 0, 0, gui::SRCCOPY));
    EXPECT_TRUE(ImagesMatch(back.GetSurface(), picture, 0, "round-trip"));

    // A copy within one bitmap reads the pixels as they were before it.
    ASSERT_TRUE(a.BitBlt(10, 0, 50, 40, &a, 0, 0, gui::SRCCOPY));
    // The expected result is built from the untouched picture: columns 0 to 9 stay, and columns 10
    // to 59 show the old 0 to 49. A copy that read pixels it had already overwritten would repeat
    // the first ten columns instead.
    cairo_surface_t* shifted = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 40);
    cairo_t* cr = cairo_create(shifted);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_rectangle(cr, 10, 0, 50, 40);
    cairo_clip(cr);
    cairo_set_source_surface(cr, picture, 10, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_TRUE(ImagesMatch(back.GetSurface(), shifted, 0, "self-copy"));

    // Outside the source there is nothing to copy: black.
    ASSERT_TRUE(a.BitBlt(0, 0, 20, 20, &b, 50, 30, gui::SRCCOPY));
    // Only 10 x 10 pixels of the source lie inside the 60 x 40 bitmap from (50, 30) on. Target (5,
    // 5) reads source (55, 35), while (15, 15) would read (65, 45), outside both edges. The shift
    // above changed `back` only, so b still matches the picture.
    EXPECT_EQ(PixelAt(back.GetSurface(), 5, 5), PixelAt(picture, 55, 35) | 0xFF000000u);
    EXPECT_EQ(PixelAt(back.GetSurface(), 15, 15), 0xFF000000u);

    EXPECT_FALSE(a.BitBlt(0, 0, 10, 10, &b, 0, 0, 0x00EE0086)) << "only SRCCOPY";
    EXPECT_FALSE(a.BitBlt(0, 0, 10, 10, nullptr, 0, 0, gui::SRCCOPY));
    cairo_surface_destroy(shifted);
    cairo_surface_destroy(picture);
}

// A window context: the kernel's cairo context on a surface, translated to the client
// area; blits read and write through its origin.
TEST(DcSnapshotTest, WindowContextBlitsThroughItsOrigin) {
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 80);
    cairo_t* cr = cairo_create(window);
    cairo_translate(cr, 4, 28);
    {
        gui::CDC client(cr);
        client.FillSolidRect(0, 0, 10, 10, gui::RGB(0, 255, 0));
        gui::CBitmap buffer;
        ASSERT_TRUE(buffer.CreateCompatibleBitmap(&client, 20, 20));
        gui::CDC mem;
        mem.CreateCompatibleDC(&client);
        mem.SelectObject(&buffer);
        // Client pixels 5 to 9 are green, so buffer pixels 0 to 4 are too. The rest of the window
        // was never painted and is transparent, yet it arrives in the buffer as opaque black.
        ASSERT_TRUE(mem.BitBlt(0, 0, 20, 20, &client, 5, 5, gui::SRCCOPY));  // half green
        EXPECT_EQ(PixelAt(buffer.GetSurface(), 0, 0), 0xFF00FF00u);
        EXPECT_EQ(PixelAt(buffer.GetSurface(), 6, 6), 0xFF000000u);
        ASSERT_TRUE(client.BitBlt(30, 30, 20, 20, &mem, 0, 0, gui::SRCCOPY));
        // Detach returns the very context that was passed in; the test still owns it and destroys
        // it below.
        EXPECT_EQ(client.Detach(), cr);
    }
    // Client (30, 30) is surface (34, 58) and takes buffer pixel (0, 0). The next point takes
    // buffer pixel (5, 5), which came from client (10, 10), the first pixel beyond the green
    // square.
    EXPECT_EQ(PixelAt(window, 4 + 30, 28 + 30), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(window, 4 + 35, 28 + 35), 0xFF000000u);
    EXPECT_EQ(PixelAt(window, 3, 27), 0u) << "nothing outside the client origin";
    cairo_destroy(cr);
    cairo_surface_destroy(window);
}

// On a window drawn at twice its logical size, a compatible bitmap has twice the pixels
// and a blit through it keeps every one of them.
TEST(DcSnapshotTest, CompatibleBitmapOfAScaledWindowKeepsItsPixels) {
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 80);
    cairo_surface_set_device_scale(window, 2, 2);
    cairo_t* cr = cairo_create(window);
    gui::CDC client(cr);
    // With a device scale of 2, these 40 x 40 units cover all 80 x 80 pixels of the window.
    client.FillSolidRect(0, 0, 40, 40, gui::RGB(0, 0, 0));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 10.5, 10.5, 0.5, 0.5);  // one device pixel at (21, 21)
    cairo_fill(cr);

    gui::CBitmap buffer;
    ASSERT_TRUE(buffer.CreateCompatibleBitmap(&client, 20, 20));
    // The size is reported in logical units, while the surface below has two pixels for each of
    // them.
    EXPECT_EQ(buffer.GetSize(), (gui::SIZE{20, 20}));
    EXPECT_EQ(cairo_image_surface_get_width(buffer.GetSurface()), 40);
    gui::CDC mem;
    mem.CreateCompatibleDC(&client);
    mem.SelectObject(&buffer);
    ASSERT_TRUE(mem.BitBlt(0, 0, 20, 20, &client, 0, 0, gui::SRCCOPY));
    ASSERT_TRUE(client.BitBlt(20, 20, 20, 20, &mem, 0, 0, gui::SRCCOPY));
    // The second blit moves by 20 units, which is 40 pixels, so the white pixel at (21, 21) must
    // reappear at (61, 61). A buffer of only 20 pixels a side would have averaged it with its
    // black neighbours and left grey.
    EXPECT_EQ(PixelAt(window, 21, 21), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(window, 40 + 21, 40 + 21), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(window, 40 + 20, 40 + 21), 0xFF000000u) << "not smeared over its neighbours";
    EXPECT_EQ(PixelAt(window, 40 + 22, 40 + 22), 0xFF000000u);
    // The device context lets go of the cairo context before that is destroyed.
    client.Detach();
    cairo_destroy(cr);
    cairo_surface_destroy(window);
}

TEST(DcSnapshotTest, SelectObjectHandsBackThePreviousObject) {
    gui::CBitmap first, second;
    first.CreateBitmap(8, 8);
    second.CreateBitmap(8, 8);
    gui::CFont font, notCreated;
    font.CreateFont(gui::kDefaultFontFamilies, 18);

    gui::CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // A new memory context already holds a bitmap of one pixel. The test keeps the pointer so that
    // it can put this bitmap back later.
    gui::CBitmap* stock = dc.GetCurrentBitmap();
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->GetSize(), (gui::SIZE{1, 1}));
    EXPECT_EQ(dc.SelectObject(&first), stock);
    {
        // Leaving this block selects `first` again without a call, which the checks after it rely
        // on.
        gui::CScopedSelectObject<gui::CBitmap> scoped(dc, &second);
        EXPECT_TRUE(scoped.Selected());
        EXPECT_EQ(dc.GetCurrentBitmap(), &second);
        dc.FillSolidRect(0, 0, 8, 8, gui::RGB(255, 0, 0));
    }
    EXPECT_EQ(dc.GetCurrentBitmap(), &first);
    dc.FillSolidRect(0, 0, 8, 8, gui::RGB(0, 0, 255));
    // The red fill was made inside the block and the blue one after it, so each bitmap must show
    // just its own colour.
    EXPECT_EQ(PixelAt(second.GetSurface(), 3, 3), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(first.GetSurface(), 3, 3), 0xFF0000FFu) << "drawing goes to the restored bitmap";
    // With the stock bitmap back in place, `first` is no longer selected in this context, so the
    // refusal further down comes from the kind of context and not from a bitmap in use.
    EXPECT_EQ(dc.SelectObject(stock), &first);

    {
        gui::CFont* stockFont = dc.GetCurrentFont();
        const gui::SIZE before = dc.GetTextExtent("Notice");
        // A font that was never created is refused: the call returns null and the current font
        // stays selected.
        EXPECT_EQ(dc.SelectObject(&notCreated), nullptr);
        EXPECT_EQ(dc.GetCurrentFont(), stockFont);
        {
            gui::CScopedSelectObject<gui::CFont> scoped(dc, &font);
            EXPECT_GT(dc.GetTextExtent("Notice").cy, before.cy);
        }
        EXPECT_EQ(dc.GetCurrentFont(), stockFont);
        EXPECT_EQ(dc.GetTextExtent("Notice"), before);
    }

    // A bitmap goes into a memory context only.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    gui::CDC window(cr);
    EXPECT_EQ(window.SelectObject(&first), nullptr);
    // The scoped form meets the same refusal and reports it through Selected, so a caller can tell
    // that nothing was selected.
    gui::CScopedSelectObject<gui::CBitmap> refused(window, &first);
    EXPECT_FALSE(refused.Selected());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The DC's attributes start as the desktop platform's and FillSolidRect leaves its
// colour as the background colour.
TEST(DcSnapshotTest, AttributesStartAtTheirDefaults) {
    gui::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(dc.GetBkMode(), gui::OPAQUE);
    EXPECT_EQ(dc.GetTextColor(), gui::RGB(0, 0, 0));
    EXPECT_EQ(dc.GetBkColor(), gui::RGB(255, 255, 255));
    EXPECT_EQ(dc.SetBkMode(gui::TRANSPARENT), gui::OPAQUE);
    // 7 is neither of the two modes: the call returns 0, which is no earlier mode, and leaves
    // TRANSPARENT in force.
    EXPECT_EQ(dc.SetBkMode(7), 0);
    EXPECT_EQ(dc.GetBkMode(), gui::TRANSPARENT);
    dc.FillSolidRect(0, 0, 1, 1, gui::RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkColor(), gui::RGB(1, 2, 3));
    // The setter returns the colour it replaces. That is still the initial black, so FillSolidRect
    // changed the background colour and left the text colour alone.
    EXPECT_EQ(dc.SetTextColor(gui::RGB(9, 9, 9)), gui::RGB(0, 0, 0));
}

}  // namespace
