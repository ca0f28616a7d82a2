#pragma once
// The skin's art, drawn in code at the origin of `cr` in pixels; whatever scale `cr`
// carries, it stays crisp. The palette of one theme: a night-blue steel vault with brass
// edges over a sky of clouds.

#include <cairo.h>
#include <pango/pango.h>

namespace skin {

namespace palette {
inline constexpr uint32_t kSteelTop = 0x2E3F63, kSteelBottom = 0x151D30;
inline constexpr uint32_t kSteelLine = 0x6F86B5, kShadow = 0x070B14;
inline constexpr uint32_t kBrass = 0xD8B15A, kBrassDark = 0x8A6A2C, kBrassLight = 0xFFE7A8;
inline constexpr uint32_t kSky = 0x7FC8FF, kSkyDeep = 0x2C6FC0;
inline constexpr uint32_t kText = 0xE8EFFC, kTextDim = 0x9FB2D6, kTextDisabled = 0x6A7388;
}  // namespace palette

inline constexpr int kCaptionHeight = 28;
// Caption buttons sit this far below the window's top.
inline constexpr int kCaptionButtonTop = 4;

// The caption band `width` wide; its colours depend on y alone, so a piece of it can be
// drawn anywhere (the caption-button cells draw their rows under the buttons).
void DrawCaptionBand(cairo_t* cr, double width, double yOffset = 0);
// The vault emblem of the caption, `size` pixels square.
void DrawEmblem(cairo_t* cr, double x, double y, double size);
// One 20 x 20 cell of the caption-button strip.
void DrawCaptionCell(cairo_t* cr, int group, int state);

enum class Look { Normal, Hot, Pressed, Disabled, Highlight };
void DrawStartButton(cairo_t* cr, PangoContext* ctx, Look look);
void DrawScrollButton(cairo_t* cr, bool up, Look look);
void DrawMarkButton(cairo_t* cr, bool marked);
void DrawIndicator(cairo_t* cr, bool up, bool on);
void DrawScrollThumb(cairo_t* cr);

// The main window's background, `variant` 0 dawn, 1 day, 2 dusk.
void DrawMainPicture(cairo_t* cr, PangoContext* ctx, int variant, int width, int height);
// A fixed ornament button (a crystal lamp) in a box.
void DrawLamp(cairo_t* cr, double x, double y, double w, double h, bool hot);

// Draws bitmap `id` of the table at the origin; false for an id it does not know.
bool DrawBitmap(cairo_t* cr, PangoContext* ctx, unsigned id);

}  // namespace skin
