// orvix-screenshot FILE [X Y WIDTH HEIGHT]: writes what the X server on $DISPLAY shows
// (the whole screen, or the given rectangle) to FILE as PNG. The demo takes its
// pictures of the launcher with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // The program's own name counts: 2 is FILE alone, 6 is FILE with all four numbers. A partial
    // rectangle is refused.
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: orvix-screenshot FILE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orvix-screenshot: cannot open the display\n");
        return 1;
    }
    int x = 0, y = 0;
    int width = DisplayWidth(display, DefaultScreen(display));
    int height = DisplayHeight(display, DefaultScreen(display));
    if (argc == 6) {
        // atoi gives 0 for text that is not a number, so a bad X or Y means 0, while a bad WIDTH
        // or HEIGHT fails the size test below.
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }
    // XGetImage takes unsigned sizes, so a negative one would turn into a huge one; it is sorted
    // out before the call.
    XImage* image = width > 0 && height > 0
                        ? XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap)
                        : nullptr;
    if (!image) {
        std::fprintf(stderr, "orvix-screenshot: cannot read that part of the screen\n");
        XCloseDisplay(display);
        return 1;
    }
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(png);
    unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    // Rows are found by the stride, which may exceed width * 4. RGB24 uses the low 24 bits of a
    // 32-bit pixel, so the mask turns 0xFF3366CC into 0x003366CC.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            reinterpret_cast<uint32_t*>(data + row * stride)[col] =
                static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF);
    // Cairo has to be told that the pixels were changed without its drawing calls.
    cairo_surface_mark_dirty(png);
    const bool written = cairo_surface_write_to_png(png, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(png);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!written) std::fprintf(stderr, "orvix-screenshot: cannot write %s\n", argv[1]);
    return written ? 0 : 1;
}
