#pragma once
// The one font set-up every device context draws text with, so that a text draws the
// same on every machine and in both backends: a pango font map of its own that sees
// only the fonts the product names (found through fontconfig by family name, without
// the desktop's or the user's font configuration), a resolution of 96 dpi, and fixed
// cairo font options (grey antialiasing, slight hinting, hinted metrics, no subpixel
// order). On screen the launcher lets fontconfig fall back to any installed font for
// what the product's fonts lack or for a product font that is not installed; the tests
// keep the exact set, so that their pictures stay the same.

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

namespace gui {

// Latin text in DejaVu Sans; what it lacks (CJK) in WenQuanYi Micro Hei.
inline constexpr char kLatinFontFamily[] = "DejaVu Sans";
inline constexpr char kCjkFontFamily[] = "WenQuanYi Micro Hei";
inline constexpr char kDefaultFontFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei";
inline constexpr double kFontResolution = 96.0;

// Before the first text is drawn: the font map falls back to the machine's fonts, and
// a product font that is missing is traced (once). Without it the map is the exact set.
void AllowFontFallback();

// Process-wide, built on first use, never freed. Call from the UI thread.
PangoFontMap* FontMap();

// True when both named families are installed; false when one is not, and the map
// is the system's configuration.
bool FontMapHasProductFonts();

const cairo_font_options_t* FixedFontOptions();

// A new font map for `families` (the caller unrefs it): with `exact` and every family
// installed, one that sees only their files; otherwise the system's configuration,
// where fontconfig falls back to any installed font. `missing` gets the families that
// are not installed.
PangoFontMap* NewFontMap(const std::vector<std::string>& families, bool exact, std::vector<std::string>* missing,
                         bool* pinned = nullptr);

// A new pango context on FontMap() with the fixed options (the caller unrefs it).
PangoContext* CreatePangoContext();

}  // namespace gui
