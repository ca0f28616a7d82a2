#include "platform/gui/Cursor.h"

#include <atomic>

namespace gui {

namespace {
std::atomic<ICursorProvider*> g_provider{nullptr};
}

ICursorProvider* SetCursorProvider(ICursorProvider* provider) { return g_provider.exchange(provider); }

bool IsBuiltinCursor(HCURSOR cursor) { return cursor.id == IDC_ARROW || cursor.id == IDC_HAND; }

cairo_surface_t* GetCursorImage(HCURSOR cursor, POINT* hotSpot) {
    ICursorProvider* provider = g_provider.load();
    if (!cursor || IsBuiltinCursor(cursor) || !provider) return nullptr;
    POINT hot;
    cairo_surface_t* image = provider->LoadCursorImage(cursor.id, &hot);
    if (image && cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    if (image && hotSpot) *hotSpot = hot;
    return image;
}

HCURSOR LoadCursor(unsigned id) {
    HCURSOR cursor{id};
    if (id == 0 || IsBuiltinCursor(cursor)) return cursor;
    cairo_surface_t* image = GetCursorImage(cursor, nullptr);
    if (!image) return {};
    cairo_surface_destroy(image);
    return cursor;
}

}  // namespace gui
