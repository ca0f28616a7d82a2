/*
 * Keeps one process-wide bitmap provider in an atomic pointer and screens what it returns.
 */
#include "platform/gui/BitmapProvider.h"

#include <atomic>

namespace gui {

namespace {
std::atomic<IBitmapProvider*> g_provider{nullptr};
}

IBitmapProvider* SetBitmapProvider(IBitmapProvider* provider) { return g_provider.exchange(provider); }

cairo_surface_t* LoadBitmap(unsigned id) {
    IBitmapProvider* provider = g_provider.load();
    if (!provider) return nullptr;
    cairo_surface_t* surface = provider->LoadBitmap(id);
    // A surface in an error state is not null, so it is released here and callers need only test
    // for null.
    if (surface && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace gui
