#pragma once
// A bitmap: an owned reference to a cairo surface, with its size in pixels (logical
// pixels on a scaled surface).

#include <cairo.h>

#include "platform/gui/Geometry.h"
#include "platform/gui/Messages.h"

namespace gui {

class CDC;

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(CBitmap&& other) noexcept;
    CBitmap& operator=(CBitmap&& other) noexcept;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // An opaque bitmap, black, as a new screen bitmap is. False for a size below 1.
    bool CreateBitmap(int width, int height);
    // The same, at the device scale of `dc`'s surface, so that drawing into it and
    // copying it to that context stays crisp on a scaled window.
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Takes over one reference to `surface`; false (and released) when it is null or in
    // an error state.
    bool Attach(cairo_surface_t* surface);
    // Bitmap `id` from the registered provider (BitmapProvider.h); false when it has none.
    bool LoadBitmap(unsigned id);
    void DeleteObject();

    bool IsCreated() const { return m_surface != nullptr; }
    // The bitmap's handle, as STM_SETIMAGE carries it: a number that names this surface
    // until DeleteObject (or destruction) and is never reused; 0 when not created.
    LPARAM GetSafeHandle() const { return m_handle; }
    cairo_surface_t* GetSurface() const { return m_surface; }
    SIZE GetSize() const { return m_size; }

private:
    cairo_surface_t* m_surface = nullptr;
    SIZE m_size;
    LPARAM m_handle = 0;
};

// The size of `surface` in its own units: pixels divided by its device scale.
SIZE SurfaceSize(cairo_surface_t* surface);

// The surface of a live bitmap handle (a new reference), or null for 0 or a handle
// whose bitmap has been deleted.
cairo_surface_t* SurfaceFromHandle(LPARAM handle);

}  // namespace gui
