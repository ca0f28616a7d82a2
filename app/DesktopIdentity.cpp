#include "app/DesktopIdentity.h"

#include <gtk/gtk.h>

#include "platform/gui/BitmapProvider.h"
#include "ui/SkinIds.h"

void SetDesktopClass() {
    // The name the starter and the desktop entry go by, not the game folder's "Orvix.exe".
    g_set_prgname("orvix");
    gdk_set_program_class("Orvix");
}

bool SetWindowIconFromSkin() {
    cairo_surface_t* icon = gui::LoadBitmap(skin_ids::kAppIcon);
    if (!icon) return false;
    // At the screen's scale the surface has more pixels than the icon's size: all of them.
    cairo_surface_flush(icon);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(icon, 0, 0, cairo_image_surface_get_width(icon),
                                                    cairo_image_surface_get_height(icon));
    cairo_surface_destroy(icon);
    if (!pixbuf) return false;
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    return true;
}
