/*
 * Turns 0xRRGGBB colours, rounded shapes and UTF-8 strings into cairo sources, paths and pango
 * text. The colour helpers only set a source or add a stop, and RoundedRect only adds to the
 * current path, so the caller still has to fill, stroke or clip. DrawText and TextWidth both build
 * their text through MakeLayout, which keeps a measured width in step with the drawn one. Strings
 * should have gone through CleanUtf8 before they reach either.
 */
#include "skin/Paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skin {

namespace {
double Channel(uint32_t rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }
}  // namespace

void SetColor(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0), alpha);
}

void AddStop(cairo_pattern_t* p, double offset, uint32_t rgb, double alpha) {
    cairo_pattern_add_color_stop_rgba(p, offset, Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0), alpha);
}

void SetVerticalGradient(cairo_t* cr, double y0, double y1, uint32_t top, uint32_t bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, top);
    AddStop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is held to half the shorter side so that the corner arcs cannot overlap: a 20 x 8
    // box asked for 10 gets 4.
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    // Without a new sub-path the first arc would be joined by a line to the point where the path
    // last ended.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

std::string CleanUtf8(const std::string& utf8) {
    const size_t length = strnlen(utf8.data(), utf8.size());
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(length));
    std::string out(valid);
    g_free(valid);
    return out;
}

PangoLayout* MakeLayout(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const TextStyle& style, int width) {
    // The context takes over the resolution, transformation and font options of `cr` before a
    // layout is made from it, so measuring matches drawing.
    pango_cairo_update_context(cr, ctx);
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* font = pango_font_description_from_string(kFontFamilies);
    pango_font_description_set_absolute_size(font, style.px * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(style.weight));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (style.spacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(style.spacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // A width of 0 or less, such as the -1 of TextWidth, sets no limit: the text stays one
    // unbroken line of its natural width.
    if (style.wrap && width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, style.align == Align::Center  ? PANGO_ALIGN_CENTER
                                           : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    } else {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        if (style.ellipsize && width > 0) {
            pango_layout_set_width(layout, width * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    }
    // Plain text, never markup: names and status texts come from outside.
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

int DrawText(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const RECT& box, const TextStyle& style) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (!cr || !ctx || w <= 0 || h <= 0 || utf8.empty()) return 0;
    CCairoState state(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, box.left, box.top, w, h);
    cairo_clip(cr);

    PangoLayout* layout = MakeLayout(cr, ctx, utf8, style, w);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double x = box.left, y = box.top;
    if (!style.wrap) {
        // Text wider than its box gets a negative offset here and is clipped equally at both ends:
        // 120 in a box of 100 starts 10 pixels left of it.
        if (style.align == Align::Center) x = box.left + (w - logical.width) / 2.0;
        if (style.align == Align::Right) x = box.right - logical.width;
        y = box.top + std::floor((h - logical.height) / 2.0);
    } else {
        // A wrapped block that fits is centred, but one too tall starts at the top so that its
        // first lines stay visible: 52 high in 40 would give -6 and is held at 0.
        y = box.top + std::max(0.0, std::floor((h - logical.height) / 2.0));
    }
    x = std::floor(x);
    if (style.shadow) {
        cairo_move_to(cr, x + 1, y + 1);
        SetColor(cr, 0x000000, 0.55 * style.alpha);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_move_to(cr, x, y);
    SetColor(cr, style.rgb, style.alpha);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return logical.width;
}

int TextWidth(cairo_t* cr, PangoContext* ctx, const std::string& utf8, const TextStyle& style) {
    if (!cr || !ctx || utf8.empty()) return 0;
    PangoLayout* layout = MakeLayout(cr, ctx, utf8, style, -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

double DeviceScale(cairo_t* cr) {
    if (!cr) return 1;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    // Only the horizontal scale is reported; callers use this one number for both axes.
    return sx > 0 ? sx : 1;
}

}  // namespace skin
