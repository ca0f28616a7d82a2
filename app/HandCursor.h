#pragma once
// The launcher's own pointer over the region rows: a 32 x 32 hand with the pointing
// finger, hot spot (12, 4), drawn in code as a black outline filled in white.

#include "platform/gui/Cursor.h"

class CHandCursor final : public gui::ICursorProvider {
public:
    static constexpr gui::LPARAM kId = 348;
    cairo_surface_t* LoadCursorImage(gui::LPARAM id, gui::POINT* hotSpot) override;
};
