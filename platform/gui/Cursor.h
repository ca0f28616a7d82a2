#pragma once
// Pointer shapes. A cursor here is only an id: the built-in arrow and hand
// (IDC_ARROW and IDC_HAND, with the message numbers) or one of the application's own
// cursor resources, whose image comes from a registered provider. Each backend turns
// the id into what it shows.

#include <cairo.h>

#include "platform/gui/Geometry.h"
#include "platform/gui/Messages.h"

namespace gui {

class ICursorProvider {
public:
    virtual ~ICursorProvider() = default;
    // A new reference to the image of cursor `id` with its hot spot, or null when the
    // provider has no such cursor.
    virtual cairo_surface_t* LoadCursorImage(LPARAM id, POINT* hotSpot) = 0;
};

// Installs `provider` (not owned) and returns the previous one; null removes it.
ICursorProvider* SetCursorProvider(ICursorProvider* provider);

// The arrow and the hand, which every backend draws itself.
bool IsBuiltinCursor(LPARAM id);

// `id` when it is a built-in cursor or the provider has its image; 0 otherwise.
LPARAM LoadCursor(LPARAM id);

// Shows `cursor` over the window under the pointer now (the desktop platform's
// SetCursor); the next pointer message brings the window's class cursor back.
void SetCursor(LPARAM cursor);

// For backends: the image (a new reference) and hot spot of an application cursor;
// null for a built-in cursor or one the provider does not have.
cairo_surface_t* GetCursorImage(LPARAM id, POINT* hotSpot);

}  // namespace gui
