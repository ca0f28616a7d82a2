#include "app/StartupId.h"

#include <gdk/gdkx.h>

#include <cstdlib>

#include "platform/gui/gtk/GtkBackend.h"

std::string StartupIdForHandOver() {
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id) return id;
    std::string error;
    if (!gui::CGtkBackend::OpenDisplay(&error)) return {};
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return {};
    // The player's start of this launcher is about now: the server's current time, read
    // through a window of our own that hears its property changes (the root does not).
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(probe);
    const guint32 time = gdk_x11_get_server_time(gtk_widget_get_window(probe));
    gtk_widget_destroy(probe);
    return "_TIME" + std::to_string(time);
}

void PresentWithStartupId(GtkWidget* window, const std::string& id) {
    if (!window || id.empty()) return;
    // GTK takes the time from the id and presents the window with it.
    gtk_window_set_startup_id(GTK_WINDOW(window), id.c_str());
}
