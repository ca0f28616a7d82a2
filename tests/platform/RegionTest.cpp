// Window regions: the shapes the skin builds and the hit tests the backends make on them.
#include <gtest/gtest.h>

#include "platform/gui/Region.h"

namespace {

using gui::CRgn;

TEST(RegionTest, RectangleEdges) {
    CRgn rgn;
    ASSERT_TRUE(rgn.CreateRectRgn(10, 20, 110, 70));
    // Left and top edges belong to the region, right and bottom do not: x runs from 10 to 109 and
    // y from 20 to 69.
    struct Row {
        int x, y;
        bool inside;
    } rows[] = {{10, 20, true}, {109, 69, true}, {110, 20, false}, {10, 70, false}, {9, 20, false}, {60, 19, false}};
    for (auto r : rows) EXPECT_EQ(rgn.PtInRegion(r.x, r.y), r.inside) << r.x << "," << r.y;
    EXPECT_EQ(rgn.GetRgnBox(), (gui::RECT{10, 20, 110, 70}));

    CRgn swapped;
    swapped.CreateRectRgn(110, 70, 10, 20);  // edges in the other order: same rectangle
    EXPECT_TRUE(swapped == rgn);
}

TEST(RegionTest, RoundedCornersCutAndSymmetric) {
    CRgn rgn;
    // The last two arguments are the full width and height of the corner ellipse, so the radius is
    // 10. The centre of pixel (1,1) lies 8.5 from the ellipse's centre on each axis, about 12 in
    // all, and is cut.
    ASSERT_TRUE(rgn.CreateRoundRectRgn(0, 0, 100, 60, 20, 20));
    // Corners are cut, edge middles and the centre are in.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {99, 59}, {1, 1}, {98, 58}})
        EXPECT_FALSE(rgn.PtInRegion(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{50, 0}, {0, 30}, {99, 30}, {50, 59}, {50, 30}, {10, 10}})
        EXPECT_TRUE(rgn.PtInRegion(x, y)) << x << "," << y;
    // Mirror symmetry in both axes, row by row.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // Pixels run from 0 to 99, so the mirror of x is 99 - x; 0 pairs with 99.
            ASSERT_EQ(rgn.PtInRegion(x, y), rgn.PtInRegion(99 - x, y)) << x << "," << y;
            ASSERT_EQ(rgn.PtInRegion(x, y), rgn.PtInRegion(x, 59 - y)) << x << "," << y;
        }
    EXPECT_EQ(rgn.GetRgnBox(), (gui::RECT{0, 0, 100, 60}));
    // Ellipses of 0 or 1 pixel give the plain rectangle.
    CRgn plain, square;
    plain.CreateRoundRectRgn(0, 0, 100, 60, 1, 1);
    square.CreateRectRgn(0, 0, 100, 60);
    EXPECT_TRUE(plain == square);
}

TEST(RegionTest, CombineModes) {
    CRgn a, b;
    a.CreateRectRgn(0, 0, 20, 20);
    b.CreateRectRgn(10, 10, 30, 30);
    // Region a covers 0 to 19 and b covers 10 to 29 on both axes, so the three points lie in a
    // only, in both, and in b only. The kind is what CombineRgn returns: SIMPLEREGION for a single
    // rectangle such as the overlap, COMPLEXREGION for more. RGN_COPY takes the first operand and
    // ignores b.
    struct Row {
        int mode, kind;
        bool at5, at15, at25;  // points (5,5), (15,15), (25,25)
    } rows[] = {
        {gui::RGN_OR, gui::COMPLEXREGION, true, true, true},
        {gui::RGN_AND, gui::SIMPLEREGION, false, true, false},
        {gui::RGN_DIFF, gui::COMPLEXREGION, true, false, false},
        {gui::RGN_XOR, gui::COMPLEXREGION, true, false, true},
        {gui::RGN_COPY, gui::SIMPLEREGION, true, true, false},
    };
    for (auto r : rows) {
        CRgn out;
        EXPECT_EQ(out.CombineRgn(&a, &b, r.mode), r.kind) << r.mode;
        EXPECT_EQ(out.PtInRegion(5, 5), r.at5) << r.mode;
        EXPECT_EQ(out.PtInRegion(15, 15), r.at15) << r.mode;
        EXPECT_EQ(out.PtInRegion(25, 25), r.at25) << r.mode;
    }
    CRgn far;
    far.CreateRectRgn(50, 50, 60, 60);
    CRgn none;
    // An empty intersection is a valid result with its own code, unlike the unknown mode and the
    // missing operand below, which are errors.
    EXPECT_EQ(none.CombineRgn(&a, &far, gui::RGN_AND), gui::NULLREGION);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.CombineRgn(&a, &far, 99), gui::RGN_ERROR);
    EXPECT_EQ(none.CombineRgn(&a, nullptr, gui::RGN_OR), gui::RGN_ERROR);

    // The result may be one of the operands.
    ASSERT_EQ(a.CombineRgn(&a, &b, gui::RGN_OR), gui::COMPLEXREGION);
    EXPECT_TRUE(a.PtInRegion(25, 25));
    // Moving shifts the whole shape, so the point that was at (25,25) is now found at (125,25).
    a.OffsetRgn(100, 0);
    EXPECT_FALSE(a.PtInRegion(25, 25));
    EXPECT_TRUE(a.PtInRegion(125, 25));
}

TEST(RegionTest, FromMaskTakesOpaquePixels) {
    // A new cairo image surface starts fully transparent, so only the two rectangles filled below
    // are opaque. Their edges lie on whole pixels, which leaves no half-covered ones.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(mask);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 5, 5, 10, 10);
    cairo_rectangle(cr, 25, 10, 10, 15);
    cairo_fill(cr);
    cairo_destroy(cr);

    CRgn rgn;
    ASSERT_TRUE(rgn.CreateFromMask(mask));
    CRgn expected, second;
    // Cairo takes width and height, the region takes edges: 5 + 10 gives 15 here, and 25 + 10 and
    // 10 + 15 give the 35 and 25 below.
    expected.CreateRectRgn(5, 5, 15, 15);
    second.CreateRectRgn(25, 10, 35, 25);
    expected.CombineRgn(&expected, &second, gui::RGN_OR);
    EXPECT_TRUE(rgn == expected);
    cairo_surface_destroy(mask);

    CRgn none;
    EXPECT_FALSE(none.CreateFromMask(nullptr));
}

// Used as a clip, a region keeps drawing inside it.
TEST(RegionTest, ClipKeepsDrawingInside) {
    CRgn rgn;
    rgn.CreateRoundRectRgn(0, 0, 30, 30, 16, 16);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
    cairo_t* cr = cairo_create(surface);
    // The clip has to be set before painting, since cairo applies it only to later drawing.
    rgn.ClipTo(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // The stride is in bytes and may exceed the width times 4, so the row is found by
            // bytes before indexing by pixel.
            uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            // White at full opacity is 0xFFFFFFFF. A pixel inside the region must be covered
            // completely, so a softened edge there would fail.
            ASSERT_EQ(p == 0xFFFFFFFF, rgn.PtInRegion(x, y)) << x << "," << y;
        }
    cairo_surface_destroy(surface);
}

}  // namespace
