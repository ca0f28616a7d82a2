#pragma once
// Small cairo and pango helpers the skin's art is drawn with: colours as 0xRRGGBB,
// rounded shapes, gradients, and plain text clipped to a box.

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>

#include "config/ServerInfo.h"

namespace skin {

// Saves the cairo state for a scope.
class CCairoState {
public:
    explicit CCairoState(cairo_t* cr) : m_cr(cr) { cairo_save(cr); }
    ~CCairoState() { cairo_restore(m_cr); }
    CCairoState(const CCairoState&) = delete;
    CCairoState& operator=(const CCairoState&) = delete;

private:
    cairo_t* m_cr;
};

void SetColor(cairo_t* cr, uint32_t rgb, double alpha = 1.0);
void AddStop(cairo_pattern_t* p, double offset, uint32_t rgb, double alpha = 1.0);
// A vertical gradient from `top` at y0 to `bottom` at y1 as the source.
void SetVerticalGradient(cairo_t* cr, double y0, double y1, uint32_t top, uint32_t bottom);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

enum class Align { Left, Center, Right };

struct TextStyle {
    int px = 12;
    int weight = PANGO_WEIGHT_NORMAL;
    uint32_t rgb = 0xFFFFFF;
    double alpha = 1.0;
    Align align = Align::Left;
    bool shadow = false;    // a dark shadow one pixel down-right, for text on pictures
    bool wrap = false;      // word-wrapped to the box's width, else one line
    bool ellipsize = false; // one line too wide for the box ends in "…"
    double spacing = 0;     // extra letter spacing in pixels
};

// The skin's font families: Latin text, then what it lacks (CJK).
inline constexpr char kFontFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei";
inline constexpr int kDefaultFontPx = 12;

// `utf8` cut at its first NUL and made valid UTF-8 (pango refuses anything else).
std::string CleanUtf8(const std::string& utf8);

// A layout of `utf8` (already clean) in `style`'s font; the caller unrefs it.
PangoLayout* MakeLayout(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const TextStyle& style, int width);

// Draws `utf8` in `box`, clipped to it: centred vertically when it is one line,
// from the top when wrapped. Returns the text's width in pixels.
int DrawText(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const RECT& box, const TextStyle& style);

// The pixel width `utf8` takes in `style`.
int TextWidth(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const TextStyle& style);

// The device scale of what `cr` draws on (1 when unknown).
double DeviceScale(cairo_t* cr);

}  // namespace skin
