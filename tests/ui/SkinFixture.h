#pragma once
// The built skin library loaded through the launcher's own loader and host, a memory
// canvas to draw on, and a measure of how much two pictures differ.

#include <gtest/gtest.h>

#include <cairo.h>
#include <string>

#include "platform/gui/Bitmap.h"
#include "ui/SkinHost.h"
#include "ui/SkinLibrary.h"

namespace skin_test {

// A memory context on a `width` x `height` bitmap filled with `background` (0xRRGGBB).
class CCanvas {
public:
    CCanvas(int width, int height, uint32_t background = 0x000000);
    gui::CDC& Dc() { return m_dc; }
    ISkinDC* Skin() { return &m_skin; }
    cairo_surface_t* Surface() const { return m_bitmap.GetSurface(); }

private:
    gui::CBitmap m_bitmap;
    gui::CDC m_dc;
    ui::CSkinDC m_skin{m_dc};
};

// The share (0 to 1) of pixels of two same-sized images with a channel differing by
// more than `tolerance`; 1 when the sizes differ.
double ChangedShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance = 24);

// A `width` x `height` copy of `image` from (x, y) (a new surface).
cairo_surface_t* Crop(cairo_surface_t* image, int x, int y, int width, int height);

// The folder the snapshots go to, created on first use.
std::string SnapshotDir();

class SkinTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_library.Load(ORVIX_SKIN_DIR, &m_host, error)) << error;
        m_brush = m_library.Brush();
    }

    ui::CSkinHost m_host;  // outlives the library's brush, which unregisters from it
    ui::CSkinLibrary m_library;
    CMyBrush* m_brush = nullptr;
};

}  // namespace skin_test
