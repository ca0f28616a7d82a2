/*
 * Gives a cairo region value semantics: each CRgn owns its own region, copies are deep and moves
 * exchange pointers. The builders replace the former content, and CombineRgn computes its result
 * apart and installs it only on success. Rounded rectangles and masks are assembled from spans one
 * pixel high, which cairo merges into its own set of rectangles. Results are reported from cairo's
 * status, since a failed cairo region carries an error state instead of being null.
 */
#include "platform/gui/Region.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gui {

namespace {

// RECT holds edges and cairo wants a size: {10, 20, 30, 50} becomes x 10, y 20, width 20, height
// 30.
cairo_rectangle_int_t ToCairo(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

CRgn::CRgn() : m_region(cairo_region_create()) {}

CRgn::~CRgn() {
    if (m_region) cairo_region_destroy(m_region);
}

CRgn::CRgn(const CRgn& other) : m_region(cairo_region_copy(other.m_region)) {}

CRgn& CRgn::operator=(const CRgn& other) {
    if (this != &other) {
        cairo_region_t* copy = cairo_region_copy(other.m_region);
        cairo_region_destroy(m_region);
        m_region = copy;
    }
    return *this;
}

// A moved-from region is empty, never null.
CRgn::CRgn(CRgn&& other) noexcept : m_region(std::exchange(other.m_region, cairo_region_create())) {}

CRgn& CRgn::operator=(CRgn&& other) noexcept {
    // The swap leaves this object's former region with `other`, whose destructor frees it.
    if (this != &other) std::swap(m_region, other.m_region);
    return *this;
}

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    return CreateRectRgnIndirect({left, top, right, bottom});
}

bool CRgn::CreateRectRgnIndirect(const RECT& rect) {
    // Edges given in either order describe the same rectangle.
    RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
           std::max(rect.top, rect.bottom)};
    cairo_rectangle_int_t cr = ToCairo(r);
    cairo_region_destroy(m_region);
    m_region = cairo_region_create_rectangle(&cr);
    return cairo_region_status(m_region) == CAIRO_STATUS_SUCCESS;
}

bool CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    int w = right - left, h = bottom - top;
    // The swaps above make w and h non-negative, which std::clamp needs: its lower bound must not
    // exceed the upper one.
    ellipseWidth = std::clamp(ellipseWidth, 0, w);
    ellipseHeight = std::clamp(ellipseHeight, 0, h);
    // Sizes 0 and 1 round nothing and take the plain rectangle; this also keeps b from being 0 in
    // the division below.
    if (ellipseWidth < 2 || ellipseHeight < 2) return CreateRectRgn(left, top, right, bottom);

    cairo_region_destroy(m_region);
    m_region = cairo_region_create();
    const double a = ellipseWidth / 2.0, b = ellipseHeight / 2.0;
    for (int row = 0; row < h; ++row) {
        // Distance of the row's centre from the corner ellipse's centre line; rows
        // between the two corner bands are full width.
        double fromEdge = std::min(row, h - 1 - row) + 0.5;
        int inset = 0;
        if (fromEdge < b) {
            // dy is the row's height above the ellipse's centre line as a fraction of b, and the
            // circle equation turns it into an inset. For a 10 x 10 ellipse, a = b = 5: row 0 has
            // fromEdge 0.5, dy 0.9 and 5 - 5 * 0.436 = 2.82, so inset 3; row 1 has dy 0.7 and
            // inset 1; rows 3 and 4 round to 0.
            double dy = (b - fromEdge) / b;
            inset = static_cast<int>(std::lround(a - a * std::sqrt(std::max(0.0, 1.0 - dy * dy))));
        }
        cairo_rectangle_int_t span{left + inset, top + row, w - 2 * inset, 1};
        // A narrow shape can lose its end rows: with w = 2 and a = 1, an inset of 1 leaves a width
        // of 0.
        if (span.width > 0) cairo_region_union_rectangle(m_region, &span);
    }
    return cairo_region_status(m_region) == CAIRO_STATUS_SUCCESS;
}

bool CRgn::CreateFromMask(cairo_surface_t* image, uint8_t minAlpha) {
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    // The pixels are read directly from memory below, so pending drawing must reach them first.
    cairo_surface_flush(image);
    const cairo_format_t format = cairo_image_surface_get_format(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    if (!data && w > 0 && h > 0) return false;

    auto alphaAt = [&](int x, int y) -> uint8_t {
        // Rows are stride bytes apart, which can be more than the pixels of a row take up.
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        switch (format) {
        // ARGB32 is a 32-bit word in native byte order with alpha on top, so the shift finds it on
        // either endianness.
        case CAIRO_FORMAT_ARGB32: return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
        case CAIRO_FORMAT_A8: return row[x];
        case CAIRO_FORMAT_A1: return ((row[x / 8] >> (x % 8)) & 1) ? 255 : 0;  // little-endian bit order
        default: return 255;  // formats without alpha are opaque
        }
    };

    // The old region is kept up to here, so an image refused above leaves it unchanged.
    cairo_region_destroy(m_region);
    m_region = cairo_region_create();
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            while (x < w && alphaAt(x, y) < minAlpha) ++x;
            // Each pass adds one run of qualifying pixels. With minAlpha 1, the alphas 0 5 5 0 9
            // give a span at x = 1 of width 2 and one at x = 4 of width 1.
            int start = x;
            while (x < w && alphaAt(x, y) >= minAlpha) ++x;
            // False when the skip above ran to the end of the row.
            if (x > start) {
                cairo_rectangle_int_t span{start, y, x - start, 1};
                cairo_region_union_rectangle(m_region, &span);
            }
        }
    }
    return cairo_region_status(m_region) == CAIRO_STATUS_SUCCESS;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    if (!a || (mode != RGN_COPY && !b)) return RGN_ERROR;
    if (mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    // Work on a copy: `a` or `b` may be this region.
    cairo_region_t* result = cairo_region_copy(a->m_region);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    switch (mode) {
    case RGN_AND: status = cairo_region_intersect(result, b->m_region); break;
    case RGN_OR: status = cairo_region_union(result, b->m_region); break;
    case RGN_XOR: status = cairo_region_xor(result, b->m_region); break;
    case RGN_DIFF: status = cairo_region_subtract(result, b->m_region); break;
    // Only RGN_COPY arrives here, as the range check has refused other modes; the copy of `a` is
    // already the result.
    default: break;
    }
    // On failure only the working copy is freed, and this region keeps its content.
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_region_destroy(result);
        return RGN_ERROR;
    }
    cairo_region_destroy(m_region);
    m_region = result;
    // An empty result is NULLREGION, not an error. COMPLEXREGION starts at two rectangles, as for
    // an L shape.
    int n = cairo_region_num_rectangles(m_region);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void CRgn::OffsetRgn(int dx, int dy) { cairo_region_translate(m_region, dx, dy); }

bool CRgn::PtInRegion(int x, int y) const { return cairo_region_contains_point(m_region, x, y); }

bool CRgn::IsEmpty() const { return cairo_region_is_empty(m_region); }

RECT CRgn::GetRgnBox() const {
    if (IsEmpty()) return {};
    cairo_rectangle_int_t box;
    cairo_region_get_extents(m_region, &box);
    return {box.x, box.y, box.x + box.width, box.y + box.height};
}

int CRgn::GetRectCount() const { return cairo_region_num_rectangles(m_region); }

RECT CRgn::GetRect(int index) const {
    // An index out of range gives a default RECT instead of reaching cairo.
    if (index < 0 || index >= GetRectCount()) return {};
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(m_region, index, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool CRgn::operator==(const CRgn& other) const { return cairo_region_equal(m_region, other.m_region); }

void CRgn::ClipTo(cairo_t* cr) const {
    // cairo_clip uses the whole current path, so anything left in it would widen the clip.
    // Clipping only ever narrows: a caller that needs the old clip back must bracket this with
    // cairo_save and cairo_restore.
    cairo_new_path(cr);
    for (int i = 0, n = GetRectCount(); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(m_region, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);  // an empty path clips everything away
}

}  // namespace gui
