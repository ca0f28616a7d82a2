#include "app/StartupId.h"

#include <gdk/gdkx.h>

#include <climits>
#include <cstdint>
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

uint32_t StartupIdTime(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const std::string digits = id.substr(at + 5);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long long time = std::stoull(digits);
    return time <= UINT32_MAX ? static_cast<uint32_t>(time) : 0;
}

void PresentWithStartupId(GtkWidget* window, const std::string& id) {
    if (!window) return;
    // Ends the desktop's start-up notification of a real id; GTK presents only for an id
    // that is a bare time stamp, and with none in the id, with a time of 0.
    if (!id.empty() && id.rfind("_TIME", 0) != 0) gtk_window_set_startup_id(GTK_WINDOW(window), id.c_str());
    uint32_t time = StartupIdTime(id);
    if (time == 0) time = gui::CGtkBackend::UserTime(window);
    if (GdkWindow* g = gtk_widget_get_window(window); g && GDK_IS_X11_WINDOW(g) && time != 0)
        gdk_x11_window_set_user_time(g, time);
    gtk_window_present_with_time(GTK_WINDOW(window), time);
}
