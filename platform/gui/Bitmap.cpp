/*
 * Gives cairo surfaces an owner and a number by which other code can find them. Creating and
 * loading both end in Attach, which checks the surface, drops the old one and records the new size
 * and handle; DeleteObject undoes that. The handle table is shared by the whole process and locks
 * itself, while a bitmap object has no lock of its own.
 */
#include "platform/gui/Bitmap.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/gui/BitmapProvider.h"
#include "platform/gui/Dc.h"

namespace gui {

SIZE SurfaceSize(cairo_surface_t* surface) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        return {static_cast<LONG>(std::lround(cairo_image_surface_get_width(surface) / sx)),
                static_cast<LONG>(std::lround(cairo_image_surface_get_height(surface) / sy))};
    // Any other surface: what a context on it can reach.
    cairo_t* cr = cairo_create(surface);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // A fresh context is clipped to its surface and answers in user units, so the device scale is
    // already divided out here.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    return {static_cast<LONG>(x2 - x1), static_cast<LONG>(y2 - y1)};
}

namespace {

// Handles name surfaces in a table instead of being pointers, so that a control still
// holding the handle of a deleted bitmap finds nothing rather than freed memory.
class CHandleTable {
public:
    LPARAM Add(cairo_surface_t* surface) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counting up before use makes the first handle 1, which leaves 0 free to mean no bitmap.
        LPARAM handle = ++m_last;
        // The table takes no reference of its own, so an entry must be removed before its bitmap
        // releases the surface.
        m_surfaces.emplace(handle, surface);
        return handle;
    }
    void Remove(LPARAM handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_surfaces.erase(handle);
    }
    cairo_surface_t* Find(LPARAM handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_surfaces.find(handle);
        // The reference is taken under the lock; otherwise another thread could remove and destroy
        // the surface between the lookup and the reference.
        return it == m_surfaces.end() ? nullptr : cairo_surface_reference(it->second);
    }

private:
    std::mutex m_mutex;
    LPARAM m_last = 0;
    std::unordered_map<LPARAM, cairo_surface_t*> m_surfaces;
};

CHandleTable& Handles() {
    static CHandleTable* table = new CHandleTable;  // bitmaps in globals outlive statics
    return *table;
}

}  // namespace

cairo_surface_t* SurfaceFromHandle(LPARAM handle) { return handle ? Handles().Find(handle) : nullptr; }

CBitmap::~CBitmap() { DeleteObject(); }

CBitmap::CBitmap(CBitmap&& other) noexcept
    : m_surface(std::exchange(other.m_surface, nullptr)),
      m_size(std::exchange(other.m_size, {})),
      m_handle(std::exchange(other.m_handle, 0)) {}

CBitmap& CBitmap::operator=(CBitmap&& other) noexcept {
    // Without this test a self-move would destroy the very surface it is about to keep.
    if (this != &other) {
        DeleteObject();
        m_surface = std::exchange(other.m_surface, nullptr);
        m_size = std::exchange(other.m_size, {});
        m_handle = std::exchange(other.m_handle, 0);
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
    // Rounding up covers the last partial pixel: 101 logical pixels at scale 1.5 are 151.5, so 152
    // are allocated.
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width * sx)), static_cast<int>(std::ceil(height * sy)));
    cairo_surface_set_device_scale(surface, sx, sy);
    if (!Attach(surface)) return false;
    // Attach derives the size from whole pixels, which can differ from the request: width 3 at
    // scale 0.5 allocates 2 pixels and reads back as 4.
    m_size = {width, height};
    return true;
}

bool CBitmap::Attach(cairo_surface_t* surface) {
    if (!surface) return false;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // The old surface goes only after the new one has passed its checks, so a failed attach leaves
    // the bitmap unchanged.
    DeleteObject();
    m_surface = surface;
    m_size = SurfaceSize(surface);
    m_handle = Handles().Add(surface);
    return true;
}

bool CBitmap::LoadBitmap(unsigned id) { return Attach(gui::LoadBitmap(id)); }

void CBitmap::DeleteObject() {
    if (m_handle) Handles().Remove(m_handle);
    m_handle = 0;
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_size = {};
}

}  // namespace gui
