#pragma once
// PNG snapshots of drawing surfaces: what the headless backend writes for a window, and
// what tests compare.

#include <cairo.h>
#include <string>

namespace gui {

// Writes `surface` as a PNG file; false when it cannot.
bool WriteSnapshot(cairo_surface_t* surface, const std::string& path);

// The PNG file at `path` as an image surface (a new reference), or null when it cannot
// be read.
cairo_surface_t* ReadSnapshot(const std::string& path);

}  // namespace gui
