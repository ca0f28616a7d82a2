#include "platform/gui/Bitmap.h"

#include <cmath>
#include <utility>

#include "platform/gui/BitmapProvider.h"
#include "platform/gui/Dc.h"

namespace gui {

namespace {

// The size in the surface's own units: pixels divided by its device scale.
SIZE SurfaceSize(cairo_surface_t* surface) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        return {static_cast<LONG>(std::lround(cairo_image_surface_get_width(surface) / sx)),
                static_cast<LONG>(std::lround(cairo_image_surface_get_height(surface) / sy))};
    // Any other surface: what a context on it can reach.
    cairo_t* cr = cairo_create(surface);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    return {static_cast<LONG>(x2 - x1), static_cast<LONG>(y2 - y1)};
}

}  // namespace

CBitmap::~CBitmap() { DeleteObject(); }

CBitmap::CBitmap(CBitmap&& other) noexcept
    : m_surface(std::exchange(other.m_surface, nullptr)), m_size(std::exchange(other.m_size, {})) {}

CBitmap& CBitmap::operator=(CBitmap&& other) noexcept {
    if (this != &other) {
        DeleteObject();
        m_surface = std::exchange(other.m_surface, nullptr);
        m_size = std::exchange(other.m_size, {});
    }
    return *this;
}

bool CBitmap::CreateBitmap(int width, int height) {
    if (width < 1 || height < 1) return false;
    // RGB24: a bitmap of a device context is opaque; image surfaces start zeroed, black.
    return Attach(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
}

bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    double sx = 1, sy = 1;
    if (dc && dc->GetCairo()) cairo_surface_get_device_scale(cairo_get_target(dc->GetCairo()), &sx, &sy);
    if (sx == 1 && sy == 1) return CreateBitmap(width, height);
    if (width < 1 || height < 1) return false;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width * sx)), static_cast<int>(std::ceil(height * sy)));
    cairo_surface_set_device_scale(surface, sx, sy);
    if (!Attach(surface)) return false;
    m_size = {width, height};
    return true;
}

bool CBitmap::Attach(cairo_surface_t* surface) {
    if (!surface) return false;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    DeleteObject();
    m_surface = surface;
    m_size = SurfaceSize(surface);
    return true;
}

bool CBitmap::LoadBitmap(unsigned id) { return Attach(gui::LoadBitmap(id)); }

void CBitmap::DeleteObject() {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_size = {};
}

}  // namespace gui
