#pragma once
// The images of static picture controls are bitmap handles (CBitmap::GetSafeHandle):
// this provider gives the kernel their sizes and paints them. It is the default one.

#include "platform/gui/ImageProvider.h"

namespace gui {

class CBitmapImageProvider final : public IImageProvider {
public:
    bool ImageSize(LPARAM image, SIZE& size) override;
    // Paints the bitmap over what is there (its transparent pixels let the parent show).
    void DrawImage(cairo_t* cr, LPARAM image, POINT origin) override;
};

}  // namespace gui
