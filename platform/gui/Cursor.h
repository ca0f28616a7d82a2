#pragma once
// Pointer shapes. A cursor here is only a value naming a shape: the two built-in ones
// (arrow, hand) or one of the application's own, by resource id, whose image comes from
// a registered provider. Each backend turns the value into what it shows.

#include <cairo.h>
#include <cstdint>

#include "platform/gui/Geometry.h"

namespace gui {

inline constexpr uint32_t IDC_ARROW = 32512;
inline constexpr uint32_t IDC_HAND = 32649;

struct HCURSOR {
    uint32_t id = 0;  // 0: no cursor

    explicit operator bool() const { return id != 0; }
    friend bool operator==(const HCURSOR&, const HCURSOR&) = default;
};

class ICursorProvider {
public:
    virtual ~ICursorProvider() = default;
    // A new reference to the image of cursor `id` with its hot spot, or null when the
    // provider has no such cursor.
    virtual cairo_surface_t* LoadCursorImage(unsigned id, POINT* hotSpot) = 0;
};

// Installs `provider` (not owned) and returns the previous one; null removes it.
ICursorProvider* SetCursorProvider(ICursorProvider* provider);

// IDC_ARROW and IDC_HAND always; any other id when the provider has its image; else a
// null cursor.
HCURSOR LoadCursor(unsigned id);

bool IsBuiltinCursor(HCURSOR cursor);

// For backends: the image (a new reference) and hot spot of a provider's cursor; null
// for a built-in cursor or one the provider no longer has.
cairo_surface_t* GetCursorImage(HCURSOR cursor, POINT* hotSpot);

}  // namespace gui
