#pragma once
// The part of a window that needs painting: a short list of rectangles (window
// coordinates of its top-level window). Painting clips to the rectangles; once the
// list grows past a few entries it collapses into their bounding rectangle, which is
// still correct (it only paints more).

#include <cairo.h>

#include <vector>

#include "platform/gui/Geometry.h"

namespace gui {

class CUpdateRegion {
public:
    void Add(const RECT& rect);
    // Adds the part of `before` that `after` does not cover (at most four strips).
    void AddUncovered(const RECT& before, const RECT& after);
    void Clear() { m_rects.clear(); }

    bool IsEmpty() const { return m_rects.empty(); }
    RECT Bounds() const;
    const std::vector<RECT>& Rects() const { return m_rects; }
    bool Intersects(const RECT& rect) const;
    // True when every pixel of `rect` is inside the region.
    bool Covers(const RECT& rect) const;
    // Adds the region, intersected with `clip` and moved by (dx, dy), to `cr`'s path.
    void AppendPath(cairo_t* cr, const RECT& clip, LONG dx, LONG dy) const;

private:
    static constexpr size_t kMaxRects = 8;
    std::vector<RECT> m_rects;
};

}  // namespace gui
