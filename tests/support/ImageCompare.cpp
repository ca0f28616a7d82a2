/*
 * Compares cairo images and finds the area drawn on them, reading pixels straight from surface
 * memory. Images pass through AsArgb first, so that Pixel meets a single layout, and the reference
 * it returns is released before the function ends. CompareImages gathers the figures, and
 * ImagesMatch turns them into a test result. The caller's own surfaces stay the caller's to
 * destroy.
 */
#include "tests/support/ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

// `image` as an ARGB32 image surface (a new reference); a format without alpha reads
// as opaque.
cairo_surface_t* AsArgb(cairo_surface_t* image) {
    // Pending drawing has to reach the memory before it is read directly.
    cairo_surface_flush(image);
    // An image already in the right format only gains a reference, so callers destroy the result
    // in either case.
    if (cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32)
        return cairo_surface_reference(image);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(image),
                                                      cairo_image_surface_get_height(image));
    cairo_t* cr = cairo_create(out);
    // SOURCE copies the pixels as they are instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

// The stride counts bytes, so the row is found before the cast to 32-bit pixels. There is no range
// check: x and y must lie inside the image.
uint32_t Pixel(cairo_surface_t* argb, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(argb) + y * cairo_image_surface_get_stride(argb);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

}  // namespace

CImageDiff CompareImages(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance) {
    CImageDiff diff;
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // Different sizes return the defaults, with overTolerance at 0, so a caller must look at
    // sameSize as well.
    if (w != cairo_image_surface_get_width(expected) || h != cairo_image_surface_get_height(expected)) return diff;
    diff.sameSize = true;
    cairo_surface_t* a = AsArgb(actual);
    cairo_surface_t* e = AsArgb(expected);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t pa = Pixel(a, x, y), pe = Pixel(e, x, y);
            // The largest difference of the four channels decides. For 0xFF102030 against
            // 0xFF122530 they are 0, 5, 2 and 0 from blue up to alpha, so worst is 5: tolerance 4
            // counts the pixel, tolerance 5 does not.
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((pa >> shift) & 0xFF) -
                                                 static_cast<int>((pe >> shift) & 0xFF)));
            diff.maxDelta = std::max(diff.maxDelta, worst);
            if (worst > tolerance) {
                // The old count is 0 just once, and rows are scanned from the top, so this is the
                // topmost such pixel and the leftmost in its row.
                if (diff.overTolerance++ == 0) diff.first = {x, y};
            }
        }
    cairo_surface_destroy(a);
    cairo_surface_destroy(e);
    return diff;
}

::testing::AssertionResult ImagesMatch(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance,
                                       const std::string& name) {
    CImageDiff diff = CompareImages(actual, expected, tolerance);
    if (diff.sameSize && diff.overTolerance == 0) return ::testing::AssertionSuccess();
    cairo_surface_write_to_png(actual, (name + "-actual.png").c_str());
    cairo_surface_write_to_png(expected, (name + "-expected.png").c_str());
    std::ostringstream out;
    if (!diff.sameSize)
        out << name << ": sizes differ";
    else
        out << name << ": " << diff.overTolerance << " pixels differ by more than " << tolerance
            << " (worst " << diff.maxDelta << "), first at (" << diff.first.x << ", " << diff.first.y << ")";
    out << "; images written as " << name << "-actual.png and " << name << "-expected.png";
    return ::testing::AssertionFailure() << out.str();
}

gui::RECT InkBounds(cairo_surface_t* image, uint32_t background) {
    cairo_surface_t* argb = AsArgb(image);
    const int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
    // The box starts inside out, so that the first differing pixel sets all four sides. Right and
    // bottom are exclusive: a single pixel at (3, 5) gives 3, 5, 4, 6.
    gui::RECT box{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((Pixel(argb, x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                box.left = std::min<gui::LONG>(box.left, x);
                box.top = std::min<gui::LONG>(box.top, y);
                box.right = std::max<gui::LONG>(box.right, x + 1);
                box.bottom = std::max<gui::LONG>(box.bottom, y + 1);
            }
    cairo_surface_destroy(argb);
    // Without a differing pixel the box is still inside out; callers get a zero rectangle instead.
    return box.IsEmpty() ? gui::RECT{} : box;
}

uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
    cairo_surface_t* argb = AsArgb(image);
    uint32_t p = Pixel(argb, x, y);
    cairo_surface_destroy(argb);
    return p;
}

}  // namespace testing_support
