#pragma once
// A window region: a set of pixels made of rectangles (a cairo region), built from
// rectangles, rounded rectangles or a bitmap's opaque pixels and combined like the
// desktop platform's regions. The backends use it as a window's visual and input
// shape; drawing can be clipped to it.

#include <cairo.h>
#include <cstdint>

#include "platform/gui/Geometry.h"

namespace gui {

// CombineRgn modes and results.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

class CRgn {
public:
    CRgn();  // empty
    ~CRgn();
    CRgn(const CRgn& other);
    CRgn& operator=(const CRgn& other);
    CRgn(CRgn&& other) noexcept;
    CRgn& operator=(CRgn&& other) noexcept;

    bool CreateRectRgn(int left, int top, int right, int bottom);
    bool CreateRectRgnIndirect(const RECT& rect);
    // A rectangle whose corners are quarters of an ellipse `ellipseWidth` x
    // `ellipseHeight`, row by row as the desktop platform rasterises it.
    bool CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                            int ellipseHeight);
    // The pixels of an image surface whose alpha is at least `minAlpha` (every pixel of
    // an opaque format), placed with the image's top-left at (0, 0).
    bool CreateFromMask(cairo_surface_t* image, uint8_t minAlpha = 1);

    // This region becomes `a` combined with `b` (b unused for RGN_COPY); returns the
    // kind of the result, RGN_ERROR for a bad mode.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    void OffsetRgn(int dx, int dy);

    bool PtInRegion(int x, int y) const;
    bool PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    bool IsEmpty() const;
    RECT GetRgnBox() const;
    int GetRectCount() const;
    RECT GetRect(int index) const;
    bool operator==(const CRgn& other) const;

    // Intersects `cr`'s clip with the region (in `cr`'s user space).
    void ClipTo(cairo_t* cr) const;

    const cairo_region_t* Get() const { return m_region; }

private:
    cairo_region_t* m_region;
};

}  // namespace gui
