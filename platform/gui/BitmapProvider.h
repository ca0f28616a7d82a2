#pragma once
// Bitmaps by numeric id. The launcher carries none: the skin library registers a
// provider that answers each id with a cairo surface.

#include <cairo.h>

namespace gui {

class IBitmapProvider {
public:
    virtual ~IBitmapProvider() = default;
    // A new reference to the surface of bitmap `id` (the caller releases it), or null
    // when the provider has no such bitmap.
    virtual cairo_surface_t* LoadBitmap(unsigned id) = 0;
};

// Installs `provider` (not owned) and returns the previous one; null removes it.
IBitmapProvider* SetBitmapProvider(IBitmapProvider* provider);

// The provider's surface for `id` (a new reference), or null without a provider, for an
// unknown id and for a surface in an error state.
cairo_surface_t* LoadBitmap(unsigned id);

}  // namespace gui
