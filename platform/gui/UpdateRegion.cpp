/*
 * Keeps an area as a short list of rectangles, which may overlap, and answers bounds, intersection
 * and coverage queries on it. Add skips a rectangle that lies inside a held one; at kMaxRects it
 * merges all into one bounding rectangle, which may cover more than was added, but not less.
 */
#include "platform/gui/UpdateRegion.h"

namespace gui {

void CUpdateRegion::Add(const RECT& rect) {
    if (rect.IsEmpty()) return;
    for (const RECT& r : m_rects)
        if (Intersect(r, rect) == rect) return;  // already inside one
    if (m_rects.size() >= kMaxRects) {
        RECT all = Union(Bounds(), rect);
        m_rects.assign(1, all);
        return;
    }
    m_rects.push_back(rect);
}

void CUpdateRegion::AddUncovered(const RECT& before, const RECT& after) {
    const RECT common = Intersect(before, after);
    if (common.IsEmpty()) {
        Add(before);
        return;
    }
    // The four strips do not overlap, and Add drops empty ones. Moving {0, 0, 100, 100} to {20,
    // 30, 120, 130} leaves {0, 0, 100, 30} above and {0, 30, 20, 100} at the left.
    Add({before.left, before.top, before.right, common.top});          // above
    Add({before.left, common.bottom, before.right, before.bottom});    // below
    Add({before.left, common.top, common.left, common.bottom});        // left
    Add({common.right, common.top, before.right, common.bottom});      // right
}

RECT CUpdateRegion::Bounds() const {
    RECT all;
    for (const RECT& r : m_rects) all = Union(all, r);
    return all;
}

bool CUpdateRegion::Intersects(const RECT& rect) const {
    for (const RECT& r : m_rects)
        if (!Intersect(r, rect).IsEmpty()) return true;
    return false;
}

bool CUpdateRegion::Covers(const RECT& rect) const {
    if (rect.IsEmpty()) return true;
    // Sample each pixel row band: exact for the few rectangles held here.
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x) {
            // Tested per pixel because several rectangles can cover `rect` together when none does
            // alone; the cost grows with its area.
            bool in = false;
            for (const RECT& r : m_rects) in = in || r.Contains({x, y});
            if (!in) return false;
        }
    return true;
}

void CUpdateRegion::AppendPath(cairo_t* cr, const RECT& clip, LONG dx, LONG dy) const {
    for (const RECT& r : m_rects) {
        const RECT c = Intersect(r, clip);
        if (c.IsEmpty()) continue;
        // `clip` is in the region's own coordinates: the offset is added after cutting. The path
        // is only extended, and filling or clipping is left to the caller.
        cairo_rectangle(cr, c.left + dx, c.top + dy, c.Width(), c.Height());
    }
}

}  // namespace gui
