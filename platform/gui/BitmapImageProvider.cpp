/*
 * Turns an image handle into a surface reference held for one call, so deleting the bitmap
 * meanwhile cannot free the pixels in use.
 */
#include "platform/gui/BitmapImageProvider.h"

#include "platform/gui/Bitmap.h"

namespace gui {

bool CBitmapImageProvider::ImageSize(LPARAM image, SIZE& size) {
    cairo_surface_t* surface = SurfaceFromHandle(image);
    if (!surface) return false;
    size = SurfaceSize(surface);
    cairo_surface_destroy(surface);
    return true;
}

void CBitmapImageProvider::DrawImage(cairo_t* cr, LPARAM image, POINT origin) {
    cairo_surface_t* surface = SurfaceFromHandle(image);
    if (!surface || !cr) {
        if (surface) cairo_surface_destroy(surface);
        return;
    }
    // The matching restore also makes the context let go of this surface as its source.
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, origin.x, origin.y);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

}  // namespace gui
