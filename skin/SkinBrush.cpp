/*
 * Paints the launcher's windows and controls for the host and supplies the skin's bitmaps on
 * request. Each drawing call takes the cairo context from the window or context it is given,
 * changes it inside a CCairoState scope and leaves it as it was. Pictures go through Cached, which
 * renders a bitmap once for each size and scale and lends it out, while LoadBitmap hands the host
 * a new surface each time; both rely on Render. Text from the host's side is converted and cleaned
 * before pango sees it. The host must outlive the brush, whose destructor still calls it.
 */
#include "skin/SkinBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "skin/Art.h"
#include "skin/Layout.h"
#include "skin/Paint.h"
#include "ui/SkinIds.h"

namespace skin {

using namespace palette;

namespace {

// A window's own context for one call, given back at the end of the scope.
class CWindowDC {
public:
    // A null window gives a null context, and then Cairo() is null too, so callers need just the
    // one check. Declare this before any CCairoState on its context: destruction runs in reverse,
    // so the state is restored before the context is released.
    explicit CWindowDC(ISkinWindow* wnd) : m_wnd(wnd), m_dc(wnd ? wnd->GetWindowDC() : nullptr) {}
    ~CWindowDC() {
        if (m_dc) m_wnd->ReleaseWindowDC(m_dc);
    }
    // A copy would release the same context twice.
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    ISkinDC* Get() const { return m_dc; }
    cairo_t* Cairo() const { return m_dc ? m_dc->GetCairo() : nullptr; }

private:
    ISkinWindow* m_wnd;
    ISkinDC* m_dc;
};

// Reversed rectangles count as empty, as do those without width or height.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// A text field of a record: it ends at its first NUL or at the end of its buffer.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The rows of a rectangle `width` x `height` with its corners rounded by `radius`, as
// a region: one band per run of rows with the same inset.
cairo_region_t* RoundedRegion(int width, int height, int radius) {
    // The caller owns the region and must destroy it. The radius is first cut to half of each
    // side, so small windows still get a valid shape.
    cairo_region_t* region = cairo_region_create();
    radius = std::min({radius, width / 2, height / 2});
    auto inset = [&](int y) {
        const int fromEdge = std::min(y, height - 1 - y);
        if (fromEdge >= radius) return 0;
        // The half pixel measures the circle at the middle of the row. With radius 10, row 0 has
        // dy 9.5 and an inset of 10 - 3.12, rounded to 7; row 1 gives 5, row 2 gives 3, rows 3 and
        // 4 both give 2 and share one band.
        const double dy = radius - fromEdge - 0.5;
        return static_cast<int>(std::lround(radius - std::sqrt(radius * radius - dy * dy)));
    };
    for (int y = 0; y < height;) {
        const int in = inset(y);
        int end = y + 1;
        while (end < height && inset(end) == in) ++end;
        const cairo_rectangle_int_t band{in, y, width - 2 * in, end - y};
        if (band.width > 0) cairo_region_union_rectangle(region, &band);
        y = end;
    }
    return region;
}

}  // namespace

// `host` must not be null, which CreateMyBrush checks before it makes a brush. From here on the
// host can ask for bitmaps through LoadBitmap.
CSkinBrush::CSkinBrush(ISkinHost* host) : m_host(host) { m_host->SetBitmapSource(this); }

CSkinBrush::~CSkinBrush() {
    // Unregistering comes first, so that the host no longer holds a pointer to a brush whose
    // members are being freed.
    m_host->SetBitmapSource(nullptr);
    for (auto& [key, surface] : m_cache) cairo_surface_destroy(surface);
    if (m_pango) g_object_unref(m_pango);
}

// Made on first use and kept until the destructor; if the host returns null, the next call asks
// again.
PangoContext* CSkinBrush::OwnPango() {
    if (!m_pango) m_pango = m_host->CreatePangoContext();
    return m_pango;
}

// Runs `draw` in unscaled units on a transparent surface large enough for the scaled result. The
// caller owns what comes back.
template <class Draw>
cairo_surface_t* CSkinBrush::Render(int width, int height, double scale, Draw&& draw) {
    // Written as a negation, the scale test also turns away NaN, which a plain `scale <= 0` would
    // let through.
    if (width < 1 || height < 1 || !(scale > 0) || scale > 16) return nullptr;
    // Rounding up keeps the last partial pixel: 101 units at scale 1.25 make 126.25, so the
    // surface is 127 pixels wide.
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // With the device scale set, drawing code works in the bitmap's own units, and the surface
    // later paints at that logical size.
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// The size comes from the table and the caller owns the surface. It bypasses the cache, since
// changes made to a shared surface would show up in later paints.
cairo_surface_t* CSkinBrush::LoadBitmap(unsigned id, double scale) {
    const skin_ids::SkinBitmap* entry = skin_ids::Find(id);
    if (!entry) return nullptr;
    // A fresh surface each time: the host may draw into what it loaded.
    return Render(entry->width, entry->height, scale, [&](cairo_t* cr) { DrawBitmap(cr, OwnPango(), id); });
}

// The cache owns the returned surface, so callers must not destroy it. Entries stay until the
// destructor, and each new combination of id, scale and size adds one.
cairo_surface_t* CSkinBrush::Cached(unsigned id, double scale, int width, int height) {
    const skin_ids::SkinBitmap* entry = skin_ids::Find(id);
    if (!entry) return nullptr;
    // The table's size is the minimum, so the default 0 x 0 means the bitmap's own size. The key
    // is made after this step, which lets all smaller requests share one entry.
    width = std::max(width, entry->width);
    height = std::max(height, entry->height);
    const auto key = std::make_tuple(id, scale, width, height);
    if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
    cairo_surface_t* surface = Render(width, height, scale, [&](cairo_t* cr) {
        bool main = false;
        // Main pictures are drawn for the requested size by DrawMainPicture; other ids go to
        // DrawBitmap, which takes no size.
        for (int v = 0; v < 3; ++v)
            if (id == skin_ids::kMainPicture[v]) {
                DrawMainPicture(cr, OwnPango(), v, width, height);
                main = true;
            }
        if (!main) DrawBitmap(cr, OwnPango(), id);
    });
    // A failed render is not stored, so the next paint tries again.
    if (surface) m_cache.emplace(key, surface);
    return surface;
}

void CSkinBrush::SetDefaultFont(ISkinDC* dc) {
    if (dc) dc->SelectFont(kFontFamilies, kDefaultFontPx, PANGO_WEIGHT_NORMAL);
}

// Paints only the steel border and caption area, in coordinates that start at the window's top
// left corner.
void CSkinBrush::DrawFrame(ISkinWindow* wnd) {
    if (!wnd) return;
    const RECT wr = wnd->GetWindowRect();
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    CWindowDC dc(wnd);
    cairo_t* cr = dc.Cairo();
    if (!cr || w <= 0 || h <= 0) return;
    CCairoState state(cr);
    // The borders only: the window minus its client area below the caption band.
    constexpr int kBorder = 4;
    cairo_new_path(cr);
    // Under the even-odd rule the inner rectangle is cut out of the outer one, so nothing here
    // touches the client area. For a window of 800 x 600 the hole runs from 4, 28 to 796, 596.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_rectangle(cr, kBorder, kCaptionHeight, w - 2 * kBorder, h - kCaptionHeight - kBorder);
    cairo_clip(cr);
    SetVerticalGradient(cr, 0, h, kSteelTop, kSteelBottom);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    // Half-pixel coordinates put a line of width 1 on exactly one row or column of pixels instead
    // of blurring it over two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    SetColor(cr, kShadow);
    cairo_stroke(cr);
    cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
    SetColor(cr, kSteelLine, 0.5);
    cairo_stroke(cr);
    // This line falls on the innermost pixels of the border, just outside the hole, so the clip
    // keeps it whole.
    cairo_rectangle(cr, kBorder - 0.5, kCaptionHeight - 0.5, w - 2 * kBorder + 1, h - kCaptionHeight - kBorder + 1);
    SetColor(cr, kBrass, 0.85);
    cairo_stroke(cr);
}

// Layers the band, the emblem, an optional other bitmap and the window text, in that order, so the
// text stays on top.
void CSkinBrush::DrawTitle(ISkinWindow* wnd, unsigned int titleBitmap) {
    if (!wnd) return;
    const RECT wr = wnd->GetWindowRect();
    const int w = wr.right - wr.left;
    CWindowDC dc(wnd);
    cairo_t* cr = dc.Cairo();
    if (!cr || w <= 0) return;
    CCairoState state(cr);
    cairo_rectangle(cr, 0, 0, w, kCaptionHeight);
    cairo_clip(cr);
    // The band is drawn at the window's width as the title bitmap is drawn at its own,
    // so it fits any window; an id of another bitmap is painted over it as it is.
    DrawCaptionBand(cr, w);
    DrawEmblem(cr, 6, 4, 20);
    if (titleBitmap != skin_ids::kTitle)
        if (cairo_surface_t* s = Cached(titleBitmap, DeviceScale(cr))) {
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
        }
    TextStyle style;
    style.weight = PANGO_WEIGHT_BOLD;
    style.rgb = kText;
    style.shadow = true;
    style.spacing = 0.5;
    // Right of the emblem, left of the room the caption buttons may take.
    const RECT box{32, 0, std::max(32, w - 6 - 4 * 22), kCaptionHeight - 2};
    DrawText(cr, dc.Get()->GetPangoContext(), CleanUtf8(m_host->ToUtf8(wnd->GetWindowText())), box, style);
}

// Only works out where the caption buttons go and draws nothing. Bit i of `mask` says whether
// button i is present.
void CSkinBrush::DrawSysBtn(ISkinWindow* wnd, RECT** const buttons, int mask) {
    if (!wnd || !buttons) return;
    const RECT wr = wnd->GetWindowRect();
    // The present buttons from the right edge inwards, in index order, 2 pixels apart.
    int left = (wr.right - wr.left) - 6 - skin_ids::kCaptionCell;
    for (int i = 0; i < 4; ++i) {
        // An absent button gets an empty rectangle and takes up no room. With cells of 20 in a
        // window 400 wide, mask 5 puts button 0 at x 374 and button 2 at 352, while button 1 is
        // empty.
        RECT r{};
        if (mask & (1 << i)) {
            r = RECT{left, kCaptionButtonTop, left + skin_ids::kCaptionCell, kCaptionButtonTop + skin_ids::kCaptionCell};
            left -= skin_ids::kCaptionCell + 2;
        }
        // A null entry is skipped, but a button present in the mask still keeps its place in the
        // row.
        if (buttons[i]) *buttons[i] = r;
    }
}

// `areas`, when given, must have room for four rectangles. They are filled in before the context
// is checked, so a caller can get them without painting.
void CSkinBrush::DrawMainPic(ISkinDC* dc, RECT* const areas, int width, int height, int variant) {
    if (areas)
        for (int i = 0; i < 4; ++i) areas[i] = layout::kLamps[i];
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr) return;
    // The variant indexes kMainPicture below, so a value outside 0 to 2 falls back to 0.
    if (variant < 0 || variant > 2) variant = 0;
    cairo_surface_t* picture = Cached(skin_ids::kMainPicture[variant], DeviceScale(cr), width, height);
    if (!picture) return;
    CCairoState state(cr);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
}

void CSkinBrush::DrawImage(ISkinDC* dc, int x, int y, int image) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    // A negative number is refused before the cast, which would turn it into a huge unsigned id.
    if (!cr || image < 0) return;
    cairo_surface_t* s = Cached(static_cast<unsigned>(image), DeviceScale(cr));
    if (!s) return;
    CCairoState state(cr);
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
}

// Draws up to three visible rows of a list scrolled to `firstRegion`. The first record carries the
// count for the whole list and must be present; other null records just leave their row undrawn.
void CSkinBrush::DrawServer(ISkinDC* dc, ServerInfo* const* servers, int hoverRow, int clickedRegion,
                            int firstRegion) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr || !servers || !servers[0]) return;
    // The clamp keeps a bad count from leading the loop past the slots of the array.
    const int count = std::clamp(servers[0]->count, 0, kSkinServerSlots);
    PangoContext* ctx = dc->GetPangoContext();
    for (int row = 0; row < 3; ++row) {
        const int region = firstRegion + row;
        // With 5 records and `firstRegion` 4, row 0 shows region 4 and the other two rows are
        // skipped. The row is checked too, because it is also used as an index.
        if (region < 0 || region >= count || row >= count) continue;
        // Two records serve each row: the one at the row's index gives the place on screen, the
        // one at the region's index gives the text. With `firstRegion` 2, row 1 takes its box from
        // record 1 and its name from record 3.
        const ServerInfo* rowRecord = servers[row];
        const ServerInfo* info = servers[region];
        if (!rowRecord || !info) continue;
        const RECT box = rowRecord->rcRow;
        if (IsEmpty(box)) continue;
        // Hover belongs to the screen row and selection to the region, so the selection moves with
        // the list when it scrolls.
        const bool hot = row == hoverRow, chosen = region == clickedRegion;

        CCairoState state(cr);
        const double x = box.left, y = box.top, w = box.right - box.left, h = box.bottom - box.top;
        if (chosen || hot) {
            cairo_new_path(cr);
            RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 4);
            cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
            if (chosen) {
                AddStop(fill, 0, kBrass, hot ? 0.55 : 0.42);
                AddStop(fill, 1, kBrassDark, hot ? 0.45 : 0.32);
            } else {
                AddStop(fill, 0, kSky, 0.30);
                AddStop(fill, 1, kSkyDeep, 0.22);
            }
            cairo_set_source(cr, fill);
            // The path is kept so that the stroke below outlines the same shape.
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(fill);
            SetColor(cr, chosen ? kBrassLight : kSky, hot ? 0.9 : 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // The provider on the right in small type, the name in what is left.
        TextStyle isp;
        isp.px = 10;
        isp.rgb = chosen ? 0xF3E2B8 : kTextDim;
        isp.align = Align::Right;
        const std::string ispText = CleanUtf8(m_host->ToUtf8(Field(info->isp, sizeof info->isp)));
        // The provider may take at most 40 percent of the row: 60 pixels of 150, however long its
        // text is.
        const int ispWidth = std::min(TextWidth(cr, ctx, ispText, isp), static_cast<int>(w * 0.4));
        DrawText(cr, ctx, ispText, RECT{box.right - 5 - ispWidth, box.top, box.right - 5, box.bottom}, isp);

        TextStyle name;
        name.rgb = chosen ? 0xFFF6DC : hot ? 0xFFFFFF : kText;
        name.weight = chosen ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL;
        name.shadow = true;
        name.ellipsize = true;
        // A provider text 30 wide ends the name 41 pixels before the row's right edge: 5 of
        // margin, 30 of text and 6 of gap. Without one, just the margin is kept.
        const int nameRight = box.right - 5 - (ispWidth > 0 ? ispWidth + 6 : 0);
        DrawText(cr, ctx, CleanUtf8(m_host->ToUtf8(Field(info->name, sizeof info->name))),
                 RECT{box.left + 6, box.top, nameRight, box.bottom}, name);
    }
}

void CSkinBrush::DrawFocus(ISkinDC* dc, RECT rect) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr || IsEmpty(rect)) return;
    CCairoState state(cr);
    const double x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    // A brass ring with a dark edge inside it, so that it reads on light and dark art.
    cairo_new_path(cr);
    // The ring covers 1 to 3 pixels outside the rectangle and the dark edge the last pixel next to
    // it, so the control's own area stays uncovered.
    RoundedRect(cr, x - 2, y - 2, w + 4, h + 4, 5);
    SetColor(cr, kBrassLight, 0.95);
    cairo_set_line_width(cr, 2);
    // A dash pattern set earlier on the context would otherwise break up the ring.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
    cairo_new_path(cr);
    RoundedRect(cr, x - 0.5, y - 0.5, w + 1, h + 1, 4);
    SetColor(cr, kShadow, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// `areas` must hold six rectangles. A `hovered` index that matches none of them leaves every lamp
// unlit by the pointer.
void CSkinBrush::DrawMainBtns(ISkinDC* dc, RECT* const areas, int hovered, int wide) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr || !areas) return;
    for (int i = 0; i < 6; ++i) {
        const RECT r = areas[i];
        // A reversed or empty area holds no button; the compact window shows none of
        // what lies right of its width.
        if (IsEmpty(r) || (!wide && r.right > layout::kCompactWidth)) continue;
        CCairoState state(cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        DrawLamp(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, i == hovered);
    }
}

// Repaints the whole face on each call, so nothing drawn earlier on the surface shows through.
// Text meant to lie on it, such as that of DrawProgressDetail, has to come afterwards.
void CSkinBrush::DrawProgressBar(ISkinDC* dc, RECT rect, int percent, std::string& status, int style) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr) return;
    percent = std::clamp(percent, 0, 100);
    CCairoState state(cr);
    // The face is the whole surface the context draws on.
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    // The right and bottom edges of the clip serve as width and height, with the face starting at
    // 0, 0.
    const double w = std::max(0.0, x1), h = std::max(0.0, y1);
    if (w < 1 || h < 1) return;

    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    AddStop(sky, 0, 0x0E1838);
    AddStop(sky, 0.65, 0x23386A);
    AddStop(sky, 1, 0x4A5F94);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // A low bank of cloud and the brass border that follows the window's shape.
    for (int i = 0; i < 9; ++i) {
        // Nine puffs stand an eighth of the width apart, from edge to edge, with radii cycling
        // through 22, 31 and 40. Their centres lie 4 pixels below the face, so only the tops show.
        const double cx = i * w / 8.0, r = 22 + (i % 3) * 9;
        cairo_pattern_t* puff = cairo_pattern_create_radial(cx, h + 4, r * 0.2, cx, h + 4, r * 1.6);
        AddStop(puff, 0, 0xDCE6F8, 0.35);
        AddStop(puff, 1, 0xDCE6F8, 0);
        cairo_set_source(cr, puff);
        cairo_rectangle(cr, cx - r * 1.6, h - r * 1.6, r * 3.2, r * 1.6);
        cairo_fill(cr);
        cairo_pattern_destroy(puff);
    }
    cairo_new_path(cr);
    // A radius of 9, one pixel inside the edge, shares its corner centres with the radius 10 that
    // SetWindowRgn cuts; change them together.
    RoundedRect(cr, 1, 1, w - 2, h - 2, 9);
    SetColor(cr, kBrass);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);

    // The bar keeps the size the caller gives; on a face with room it is centred
    // under the title and the status text, else it stays where the caller put it.
    const layout::ProgressFace face =
        layout::ProgressFaceLayout(static_cast<int>(w), static_cast<int>(h), rect);
    // On a face of 400 x 200 with a bar of 300 x 20, the bar goes to 50, 140, the detail line
    // spans y 118 to 134 and the status 44 to 116. A bar that high needs a face of at least 110 to
    // be roomy.
    const bool roomy = face.roomy;
    const int barW = face.bar.right - face.bar.left;
    const int barH = face.bar.bottom - face.bar.top;
    const double bx = face.bar.left;
    const double by = face.bar.top;
    PangoContext* ctx = dc->GetPangoContext();
    if (roomy) {
        DrawEmblem(cr, std::floor(w / 2 - 60), 16, 18);
        TextStyle title;
        title.px = 13;
        title.weight = PANGO_WEIGHT_BOLD;
        title.rgb = kBrassLight;
        title.spacing = 3;
        title.shadow = true;
        DrawText(cr, ctx, "SKYVAULT", RECT{static_cast<int>(w / 2 - 36), 14, static_cast<int>(w) - 10, 36}, title);
    }
    TextStyle text;
    text.rgb = 0xFFFFFF;
    text.align = Align::Center;
    text.shadow = true;
    // Only the roomy face has height for several lines; elsewhere the status stays on one.
    text.wrap = roomy;
    const RECT statusBox = face.status;
    DrawText(cr, ctx, CleanUtf8(m_host->ToUtf8(status)), statusBox, text);

    // Track, then the sky-blue fill up to the percentage, then the figure.
    cairo_new_path(cr);
    RoundedRect(cr, bx + 0.5, by + 0.5, barW - 1, barH - 1, barH / 2.0);
    SetVerticalGradient(cr, by, by + barH, 0x04070F, 0x1A2440);
    cairo_fill_preserve(cr);
    SetColor(cr, kSteelLine, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The fill lies 2 pixels inside the track: at 50 percent a bar 300 wide gets 148.
    const double fillW = (barW - 4) * percent / 100.0;
    if (fillW > 0) {
        CCairoState fillState(cr);
        cairo_new_path(cr);
        RoundedRect(cr, bx + 2, by + 2, barW - 4, barH - 4, (barH - 4) / 2.0);
        // Clipping to the full inner shape rounds the left end even when the fill is narrower than
        // the curve.
        cairo_clip(cr);
        cairo_rectangle(cr, bx + 2, by + 2, fillW, barH - 4);
        // The gradient spans the whole bar, not the filled part, so colours stay in place while
        // the fill grows.
        cairo_pattern_t* fill = cairo_pattern_create_linear(bx, 0, bx + barW, 0);
        AddStop(fill, 0, kSkyDeep);
        AddStop(fill, 1, 0xA8E0FF);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
        cairo_rectangle(cr, bx + 2, by + 2, fillW, (barH - 4) / 2.0);
        SetColor(cr, 0xFFFFFF, 0.3);
        cairo_fill(cr);
    }
    TextStyle figure;
    // The figure follows the bar's height within limits: a bar of 10 gives 8, 14 gives 10 and 20
    // gives 12.
    figure.px = std::clamp(barH - 4, 8, 12);
    figure.weight = PANGO_WEIGHT_BOLD;
    figure.rgb = 0xFFFFFF;
    figure.align = Align::Center;
    figure.shadow = true;
    DrawText(cr, ctx, std::to_string(percent) + "%",
             RECT{static_cast<int>(bx), static_cast<int>(by), static_cast<int>(bx) + barW, static_cast<int>(by) + barH},
             figure);
}

// Needs the same `rect` and surface as DrawProgressBar, since both derive their places from
// ProgressFaceLayout. `detail` is taken as UTF-8 already and skips the host's conversion that the
// status goes through.
void CSkinBrush::DrawProgressDetail(ISkinDC* dc, RECT rect, const std::string& detail) {
    cairo_t* cr = dc ? dc->GetCairo() : nullptr;
    if (!cr || detail.empty()) return;
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const layout::ProgressFace face =
        layout::ProgressFaceLayout(static_cast<int>(x1), static_cast<int>(y1), rect);
    // A face that is not roomy leaves this rectangle empty, and the line is dropped.
    if (IsEmpty(face.detail)) return;
    CCairoState state(cr);
    TextStyle line;
    line.px = 11;
    line.rgb = kBrassLight;
    line.align = Align::Center;
    line.shadow = true;
    DrawText(cr, dc->GetPangoContext(), CleanUtf8(detail), face.detail, line);
}

// Only kind 1 shapes the window; other kinds and windows without a size keep the shape they have.
void CSkinBrush::SetWindowRgn(ISkinWindow* wnd, int kind) {
    if (!wnd || kind != 1) return;
    const RECT wr = wnd->GetWindowRect();
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (w <= 0 || h <= 0) return;
    cairo_region_t* region = RoundedRegion(w, h, 10);
    wnd->SetWindowRgn(region, true);
    // The brush still owns the region after the call and frees it here.
    cairo_region_destroy(region);
}

}  // namespace skin
