/*
 * Sorts cursor ids into built-in ones, which pass through without an image, and others, which
 * count only if the registered provider can supply a usable image.
 */
#include "platform/gui/Cursor.h"

#include "platform/gui/Kernel.h"

#include <atomic>

#include "platform/gui/MessageIds.h"

namespace gui {

namespace {

std::atomic<ICursorProvider*> g_provider{nullptr};

}  // namespace

ICursorProvider* SetCursorProvider(ICursorProvider* provider) { return g_provider.exchange(provider); }

bool IsBuiltinCursor(LPARAM id) { return id == IDC_ARROW || id == IDC_HAND; }

cairo_surface_t* GetCursorImage(LPARAM id, POINT* hotSpot) {
    ICursorProvider* provider = g_provider.load();
    if (id == 0 || IsBuiltinCursor(id) || !provider) return nullptr;
    POINT hot;
    cairo_surface_t* image = provider->LoadCursorImage(id, &hot);
    if (image && cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    // The caller's hot spot is written only on success and keeps its old value otherwise.
    if (image && hotSpot) *hotSpot = hot;
    return image;
}

LPARAM LoadCursor(LPARAM id) {
    if (id == 0 || IsBuiltinCursor(id)) return id;
    // The image is fetched only to prove that it exists, then released.
    cairo_surface_t* image = GetCursorImage(id, nullptr);
    if (!image) return 0;
    cairo_surface_destroy(image);
    return id;
}

void SetCursor(LPARAM cursor) {
    // Without a kernel, or off its user interface thread, the call does nothing.
    if (CKernel* k = CKernel::Get(); k && k->IsUiThread()) k->SetPointerCursor(cursor);
}

}  // namespace gui
