#pragma once
// Comparing drawn images in tests: per-pixel with a tolerance per colour channel, and
// the bounds of what was drawn over a background.

#include <cairo.h>
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/Geometry.h"

namespace testing_support {

struct CImageDiff {
    bool sameSize = false;
    int maxDelta = 0;      // largest difference of one channel (alpha included)
    long overTolerance = 0;  // pixels with a channel differing by more than the tolerance
    gui::POINT first{-1, -1};  // the first such pixel
};

CImageDiff CompareImages(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance);

// Passes when every channel of every pixel is within `tolerance`; otherwise fails with
// the figures and writes `name`-actual.png and `name`-expected.png into the current
// folder (the build folder under ctest) to look at.
::testing::AssertionResult ImagesMatch(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance,
                                       const std::string& name);

// The smallest rectangle holding every pixel whose colour differs from `background`
// (0x00RRGGBB, alpha ignored); empty when there is none.
gui::RECT InkBounds(cairo_surface_t* image, uint32_t background);

// The pixel at (x, y) as 0xAARRGGBB (premultiplied, as cairo keeps it).
uint32_t PixelAt(cairo_surface_t* image, int x, int y);

}  // namespace testing_support
