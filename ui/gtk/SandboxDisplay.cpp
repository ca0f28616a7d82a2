/*
 * Judges an X display by its name and, for a local one, by a stat of its socket file, without ever
 * connecting; the default-display check feeds GDK's name into the same test.
 */
#include "ui/gtk/SandboxDisplay.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <sys/stat.h>

bool SandboxReachesX11Display(const std::string& display, std::string* why,
                              const std::string& socketFolder) {
    // The last colon counts, as a socket path before the number may hold colons itself.
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        *why = "display \"" + display + "\" names no display number";
        return false;
    }
    const std::string host = display.substr(0, colon);
    // A socket path before the number (as some systems hand out) is a file the sandbox
    // can be given; so is a host reached over TCP.
    if (!host.empty() && host != "unix") return true;
    std::string number = display.substr(colon + 1);
    // Drops the screen: "unix:1.0" gives "1.0", then "1", so the file looked for is X1.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        *why = "display \"" + display + "\" names no display number";
        return false;
    }
    const std::string socket = socketFolder + "/X" + number;
    struct stat st{};
    // A file of another type under that name fails just as a missing one does.
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        *why = "display " + display + " has no socket file " + socket +
               " (an abstract socket only), which the web page's sandbox cannot reach";
        return false;
    }
    return true;
}

bool SandboxReachesDefaultDisplay(std::string* why) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        return SandboxReachesX11Display(gdk_display_get_name(display), why);
#endif
    // Also reached when there is no default display; `why` stays untouched.
    return true;
}
