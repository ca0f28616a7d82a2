#pragma once
// Points, sizes and rectangles in pixels, laid out as the dialog code expects them:
// a rectangle holds its left/top edges and the right/bottom edges just outside it,
// so its width is right - left and an empty rectangle has right <= left or
// bottom <= top.

#include <algorithm>
#include <cstdint>

namespace gui {

using LONG = int32_t;

struct POINT {
    LONG x = 0;
    LONG y = 0;

    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;

    friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;

    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    SIZE Size() const { return {Width(), Height()}; }
    POINT TopLeft() const { return {left, top}; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Right and bottom edges are outside, as for every rectangle here.
    bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    RECT Offset(LONG dx, LONG dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    RECT Inflate(LONG dx, LONG dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }

    friend bool operator==(const RECT&, const RECT&) = default;
};

inline RECT MakeRect(LONG x, LONG y, LONG width, LONG height) {
    return {x, y, x + width, y + height};
}

// The common part of two rectangles; empty (all zero) when they do not overlap.
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? RECT{} : r;
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
inline RECT Union(const RECT& a, const RECT& b) {
    if (a.IsEmpty()) return b.IsEmpty() ? RECT{} : b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace gui
