/*
 * Gives the skin tests a bitmap in memory to draw on and the means to compare, cut out and store
 * the result. A canvas joins a bitmap to a device context, so drawing through the context lands in
 * the bitmap's surface, which the comparing and cropping functions then take. Surfaces cut out
 * here belong to the caller, who must destroy them.
 */
#include "tests/ui/SkinFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/gui/Color.h"

namespace skin_test {

CCanvas::CCanvas(int width, int height, uint32_t background) {
    m_bitmap.CreateBitmap(width, height);
    m_dc.CreateCompatibleDC(nullptr);
    // The bitmap has to be selected before the fill, which would otherwise not reach it.
    m_dc.SelectObject(&m_bitmap);
    m_dc.FillSolidRect(0, 0, width, height,
                       gui::RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
}

double ChangedShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    // The test for a zero area also keeps the division at the end from dividing by zero.
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) || w * h == 0) return 1;
    long changed = 0;
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                           y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                           y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) {
            int worst = 0;
            // A pixel counts once, by its worst channel, alpha included: differences of 10, 30 and
            // 0 give 30.
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((ra[x] >> shift) & 0xFF) -
                                                 static_cast<int>((rb[x] >> shift) & 0xFF)));
            if (worst > tolerance) ++changed;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(w) * h);
}

cairo_surface_t* Crop(cairo_surface_t* image, int x, int y, int width, int height) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(out);
    // Copies alpha as it is instead of blending; parts beyond the image come out transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

std::string SnapshotDir() {
    const std::string dir = ORVIX_SNAPSHOT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace skin_test
