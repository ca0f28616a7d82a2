#pragma once
// The one font set-up every device context draws text with, so that a text draws the
// same on every machine and in both backends: a pango font map of its own that sees
// only the fonts the product names (found through fontconfig by family name, without
// the desktop's or the user's font configuration), a resolution of 96 dpi, and fixed
// cairo font options (grey antialiasing, slight hinting, hinted metrics, no subpixel
// order).

#include <cairo.h>
#include <pango/pango.h>

namespace gui {

// Latin text in DejaVu Sans; what it lacks (CJK) in WenQuanYi Micro Hei.
inline constexpr char kLatinFontFamily[] = "DejaVu Sans";
inline constexpr char kCjkFontFamily[] = "WenQuanYi Micro Hei";
inline constexpr char kDefaultFontFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei";
inline constexpr double kFontResolution = 96.0;

// Process-wide, built on first use, never freed. Call from the UI thread.
PangoFontMap* FontMap();

// True when the font map holds both named families; false when it fell back to the
// system's configuration because they are not installed.
bool FontMapHasProductFonts();

const cairo_font_options_t* FixedFontOptions();

// A new pango context on FontMap() with the fixed options (the caller unrefs it).
PangoContext* CreatePangoContext();

}  // namespace gui
