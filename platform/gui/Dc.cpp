#include "platform/gui/Dc.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <pango/pangocairo.h>

#include "platform/gui/FontMap.h"
#include "platform/gui/TextConvert.h"

namespace gui {

namespace {

// Every drawing call leaves the caller's cairo state (source, operator, clip, path) as
// it found it.
class CCairoSave {
public:
    explicit CCairoSave(cairo_t* cr) : m_cr(cr) { cairo_save(m_cr); }
    ~CCairoSave() { cairo_restore(m_cr); }
    CCairoSave(const CCairoSave&) = delete;
    CCairoSave& operator=(const CCairoSave&) = delete;

private:
    cairo_t* m_cr;
};

void SetSourceColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

// Removes the mnemonic markers from `utf8`: "&&" stays as one "&", a single "&" goes
// and underlines the character after it. `underlined` gets the byte ranges (in the
// result) of the underlined characters.
std::string StripPrefixes(const std::string& utf8, std::vector<std::pair<int, int>>* underlined) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '&' || i + 1 == utf8.size()) {
            out += utf8[i];
            continue;
        }
        ++i;  // the byte after "&": an "&" kept as text, or the underlined character
        if (utf8[i] == '&') {
            out += '&';
            continue;
        }
        size_t length = 1;
        while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
            ++length;
        int start = static_cast<int>(out.size());
        out.append(utf8, i, length);
        underlined->emplace_back(start, start + static_cast<int>(length));
        i += length - 1;
    }
    return out;
}

}  // namespace

CDC::CDC() : m_font(CFont::GetStockFont()) {}

CDC::CDC(cairo_t* cr) : CDC() { Attach(cr); }

CDC::~CDC() {
    DeleteDC();
    if (m_layout) g_object_unref(m_layout);
    if (m_pango) g_object_unref(m_pango);
}

void CDC::SetCairo(cairo_t* cr, bool owned) {
    if (m_ownsCr && m_cr && m_cr != cr) cairo_destroy(m_cr);
    m_cr = cr;
    m_ownsCr = owned && cr;
    if (!cr) return;
    // For the skin library's own cairo text; pango text gets them from the context.
    cairo_set_font_options(cr, FixedFontOptions());
    if (!m_pango) m_pango = CreatePangoContext();
}

void CDC::Attach(cairo_t* cr) {
    DeleteDC();
    SetCairo(cr, false);
}

cairo_t* CDC::Detach() {
    if (IsMemoryDC()) return nullptr;  // its context lives and dies with it
    cairo_t* cr = m_cr;
    m_cr = nullptr;
    return cr;
}

bool CDC::CreateCompatibleDC(CDC* /*dc*/) {
    // Every bitmap here is an image surface, so any context is compatible with any
    // other; the device scale comes with the bitmap selected (CreateCompatibleBitmap).
    DeleteDC();
    auto stock = std::make_unique<CBitmap>();
    if (!stock->CreateBitmap(1, 1)) return false;
    cairo_t* cr = cairo_create(stock->GetSurface());
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return false;
    }
    m_stockBitmap = std::move(stock);
    m_bitmap = m_stockBitmap.get();
    SetCairo(cr, true);
    return true;
}

void CDC::DeleteDC() {
    SetCairo(nullptr, false);
    m_bitmap = nullptr;
    m_stockBitmap.reset();
    m_font = CFont::GetStockFont();
    m_textColor = RGB(0, 0, 0);
    m_bkColor = RGB(255, 255, 255);
    m_bkMode = OPAQUE;
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }

COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color); }

int CDC::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(m_bkMode, mode);
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font || !font->IsCreated()) return nullptr;
    return std::exchange(m_font, font);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!IsMemoryDC() || !bitmap || !bitmap->IsCreated()) return nullptr;
    if (bitmap == m_bitmap) return bitmap;
    cairo_t* cr = cairo_create(bitmap->GetSurface());
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return nullptr;
    }
    SetCairo(cr, true);
    return std::exchange(m_bitmap, bitmap);
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, uint32_t rop) {
    if (rop != SRCCOPY || !src || !m_cr || !src->m_cr) return false;
    if (width <= 0 || height <= 0) return true;

    cairo_surface_t* source = cairo_get_target(src->m_cr);
    double sx = xSrc, sy = ySrc;
    cairo_user_to_device(src->m_cr, &sx, &sy);

    // Reading and writing the same pixels in one cairo operation is undefined: a copy
    // within one surface goes through a copy of the source area.
    cairo_surface_t* staging = nullptr;
    if (source == cairo_get_target(m_cr)) {
        staging = cairo_surface_create_similar(source, CAIRO_CONTENT_COLOR_ALPHA, width, height);
        cairo_t* c = cairo_create(staging);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(c, source, -sx, -sy);
        cairo_paint(c);
        cairo_destroy(c);
        source = staging;
        sx = sy = 0;
    }

    {
        CCairoSave save(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(m_cr, source, x - sx, y - sy);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, x, y, width, height);
        cairo_fill(m_cr);
    }
    if (staging) cairo_surface_destroy(staging);
    return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
    FillSolidRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, color);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
    // The desktop platform fills through the background colour and leaves it set;
    // drawing code that fills and then writes opaque text relies on that.
    m_bkColor = color;
    if (!m_cr || width <= 0 || height <= 0) return;
    CCairoSave save(m_cr);
    SetSourceColor(m_cr, color);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, x, y, width, height);
    cairo_fill(m_cr);
}

void CDC::IntersectClipRect(const RECT& rect) {
    if (!m_cr) return;
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.left, rect.top, std::max(0, rect.right - rect.left),
                    std::max(0, rect.bottom - rect.top));
    cairo_clip(m_cr);
}

PangoLayout* CDC::Layout(const std::string& utf8, bool singleParagraph) {
    if (!m_cr) return nullptr;
    // Texts come from character buffers, which end at their first NUL (pango would
    // refuse the NUL anyway).
    const size_t length = std::min(utf8.size(), std::char_traits<char>::length(utf8.c_str()));
    pango_cairo_update_context(m_cr, m_pango);  // the target's transformation
    if (!m_layout) m_layout = pango_layout_new(m_pango);
    const PangoFontDescription* font = m_font && m_font->IsCreated() ? m_font->GetDescription()
                                                                      : CFont::GetStockFont()->GetDescription();
    const PangoFontDescription* current = pango_layout_get_font_description(m_layout);
    if (!current || !pango_font_description_equal(current, font)) pango_layout_set_font_description(m_layout, font);
    pango_layout_set_attributes(m_layout, nullptr);
    pango_layout_set_width(m_layout, -1);
    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD);
    pango_layout_set_single_paragraph_mode(m_layout, singleParagraph);
    pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(length));
    return m_layout;
}

void CDC::FillBackground(double x, double y, double w, double h) {
    SetSourceColor(m_cr, m_bkColor);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, x, y, w, h);
    cairo_fill(m_cr);
}

bool CDC::TextOut(int x, int y, const std::string& text) {
    PangoLayout* layout = Layout(ToUtf8(text), true);
    if (!layout) return false;
    CCairoSave save(m_cr);
    if (m_bkMode == OPAQUE) {
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        FillBackground(x + logical.x, y + logical.y, logical.width, logical.height);
    }
    SetSourceColor(m_cr, m_textColor);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, layout);
    return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

SIZE CDC::GetTextExtent(const std::string& text) {
    PangoLayout* layout = Layout(ToUtf8(text), true);
    if (!layout) return {};
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return {logical.width, logical.height};
}

int CDC::DrawText(const std::string& text, RECT* rect, unsigned format) {
    if (!rect) return 0;
    std::string utf8 = ToUtf8(text);
    std::vector<std::pair<int, int>> underlined;
    if (!(format & DT_NOPREFIX)) utf8 = StripPrefixes(utf8, &underlined);

    const bool single = format & DT_SINGLELINE;
    PangoLayout* layout = Layout(utf8, single);
    if (!layout) return 0;
    const int width = rect->right - rect->left;
    if ((format & DT_WORDBREAK) && !single) pango_layout_set_width(layout, std::max(width, 0) * PANGO_SCALE);
    if (format & DT_END_ELLIPSIS) {
        // With no height limit pango ellipsises each paragraph to one line.
        pango_layout_set_width(layout, std::max(width, 0) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    if (!underlined.empty()) {
        PangoAttrList* attrs = pango_attr_list_new();
        for (auto [start, end] : underlined) {
            PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            attr->start_index = start;
            attr->end_index = end;
            pango_attr_list_insert(attrs, attr);
        }
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int textHeight = logical.height;
    int top = rect->top;
    if (single && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - textHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - textHeight;

    if (format & DT_CALCRECT) {
        rect->right = rect->left + logical.width;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    CCairoSave save(m_cr);
    if (!(format & DT_NOCLIP)) IntersectClipRect(*rect);
    // Each line is placed by its own width, so that centred and right-aligned lines of
    // a multi-line text line up with the rectangle, not with the widest line.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle inLayout, own;
        pango_layout_iter_get_line_extents(iter, nullptr, &inLayout);
        pango_layout_line_get_pixel_extents(line, nullptr, &own);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - own.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - own.width;
        const double lineTop = top + static_cast<double>(inLayout.y) / PANGO_SCALE;
        const double baseline = top + static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
        if (m_bkMode == OPAQUE)
            FillBackground(x, lineTop, own.width, static_cast<double>(inLayout.height) / PANGO_SCALE);
        SetSourceColor(m_cr, m_textColor);
        cairo_move_to(m_cr, x - own.x, baseline);
        pango_cairo_show_layout_line(m_cr, line);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return top - rect->top + textHeight;
}

}  // namespace gui
