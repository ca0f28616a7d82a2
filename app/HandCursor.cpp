#include "app/HandCursor.h"

namespace {

// The hand's outline on a 32 x 32 grid: the raised index finger, three folded fingers,
// the thumb on the left and the wrist at the bottom.
void HandPath(cairo_t* cr) {
    cairo_move_to(cr, 10.5, 5.5);
    cairo_curve_to(cr, 10.5, 2.5, 14.5, 2.5, 14.5, 5.5);  // tip of the index finger
    cairo_line_to(cr, 14.5, 13.5);
    cairo_curve_to(cr, 14.5, 11.5, 18.5, 11.5, 18.5, 13.5);  // middle finger
    cairo_curve_to(cr, 18.5, 11.8, 22.5, 11.8, 22.5, 14.5);  // ring finger
    cairo_curve_to(cr, 22.5, 12.8, 26.5, 12.8, 26.5, 15.5);  // little finger
    cairo_line_to(cr, 26.5, 22.5);
    cairo_curve_to(cr, 26.5, 26.0, 24.5, 28.5, 22.5, 29.5);
    cairo_line_to(cr, 12.5, 29.5);
    cairo_curve_to(cr, 10.5, 27.5, 6.5, 22.5, 4.5, 19.5);  // heel of the hand
    cairo_curve_to(cr, 3.0, 17.5, 5.5, 15.0, 7.5, 16.5);   // thumb
    cairo_line_to(cr, 10.5, 19.5);
    cairo_close_path(cr);
}

}  // namespace

cairo_surface_t* CHandCursor::LoadCursorImage(gui::LPARAM id, gui::POINT* hotSpot) {
    if (id != kId) return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(image);
    HandPath(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The folds between the fingers.
    for (double x : {14.5, 18.5, 22.5}) {
        cairo_move_to(cr, x, 14.5);
        cairo_line_to(cr, x, 19.5);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    if (hotSpot) *hotSpot = {12, 4};
    return image;
}
