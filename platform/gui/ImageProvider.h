#pragma once
// How the kernel learns about images it does not own: the static picture control sizes
// itself to its bitmap and paints it through this provider, which the drawing layer
// registers. An image is the LPARAM that STM_SETIMAGE carries.

#include <cairo.h>

#include "platform/gui/Geometry.h"
#include "platform/gui/Messages.h"

namespace gui {

class IImageProvider {
public:
    virtual ~IImageProvider() = default;
    // The image's size in pixels; false for an unknown image.
    virtual bool ImageSize(LPARAM image, SIZE& size) = 0;
    // Draws the image with its top-left corner at `origin` of `cr`.
    virtual void DrawImage(cairo_t* cr, LPARAM image, POINT origin) = 0;
};

// Installs `provider` (not owned; null goes back to the default) and returns the
// previous one. Without one, images are bitmap handles (CBitmapImageProvider).
IImageProvider* SetImageProvider(IImageProvider* provider);
IImageProvider* GetImageProvider();

}  // namespace gui
