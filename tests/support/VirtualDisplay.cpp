/*
 * Brings up an Xvfb server and, if wanted, openbox on it, points the process environment at that
 * display, and reads pixels back from its root window. Start launches the server first, because
 * the display name that all later steps use is the first line the server prints.
 * WaitForWindowManager and Capture each open a connection of their own by that name and close it
 * before they return. Stop, which the destructor also runs, ends both processes and removes their
 * logs.
 */
#include "tests/support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <vector>

namespace testing_support {

CVirtualDisplay::~CVirtualDisplay() { Stop(); }

bool CVirtualDisplay::Start(int width, int height, std::string* error, bool windowManager,
                            bool abstractSocketOnly) {
    // The process id keeps test programs that run side by side from sharing a log.
    m_log = (std::filesystem::temp_directory_path() / ("orvix-xvfb-" + std::to_string(getpid()) + ".log")).string();
    // -displayfd: the server takes a free display number and writes it to stdout.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Without -noreset the server would reset itself whenever its last client disconnects, as can
    // happen when Capture closes its connection.
    std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    if (abstractSocketOnly) argv.insert(argv.end(), {"-nolisten", "unix"});
    if (!m_server.Start(argv, m_log)) {
        *error = "Xvfb could not be started (is the xvfb package installed?)";
        return false;
    }
    std::string number;
    // An empty line counts as failure too, since it would leave ":" as the display name.
    if (!m_server.ReadLine(number, 15000) || number.empty()) {
        *error = "Xvfb " + m_server.Outcome() + " without naming its display: " + m_server.ErrorOutput();
        return false;
    }
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    // Toolkits may prefer a Wayland session to DISPLAY, and their windows would then open outside
    // this server.
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus in a test session
    if (!windowManager) return true;
    // openbox is given no display argument, so DISPLAY has to be set before this.
    if (!m_manager.Start({"openbox", "--sm-disable"}, m_log + ".wm")) {
        *error = "openbox could not be started (is the openbox package installed?)";
        return false;
    }
    if (!WaitForWindowManager(15000)) {
        *error = "openbox " + m_manager.Outcome() + " and never managed " + m_name + ": " + m_manager.ErrorOutput();
        return false;
    }
    return true;
}

bool CVirtualDisplay::WaitForWindowManager(int timeoutMs) {
    // A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
    Display* dpy = XOpenDisplay(m_name.c_str());
    if (!dpy) return false;
    // False creates the atom if it does not exist yet, so the wait can begin before openbox has
    // set the property.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ready = false;
    // Checking the process as well ends the wait early when openbox exits.
    while (!ready && std::chrono::steady_clock::now() < until && m_manager.IsRunning()) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The call returns Success for a missing property as well, with a count of 0, so only a
        // count of 1 shows that the window manager is there.
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            count == 1)
            ready = true;
        if (data) XFree(data);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(dpy);
    return ready;
}

// The caller owns the returned surface and has to destroy it.
cairo_surface_t* CVirtualDisplay::Capture(int x, int y, int width, int height) const {
    Display* dpy = XOpenDisplay(m_name.c_str());
    if (!dpy) return nullptr;
    // The rectangle must lie inside the root window; otherwise the server answers BadMatch, and
    // Xlib's default error handler exits the program.
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, width, height, AllPlanes, ZPixmap);
    cairo_surface_t* out = nullptr;
    if (image) {
        out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_surface_flush(out);
        unsigned char* data = cairo_image_surface_get_data(out);
        const int stride = cairo_image_surface_get_stride(out);
        for (int row = 0; row < height; ++row) {
            // The stride is in bytes, so the row is located before the cast to 32-bit pixels.
            auto* line = reinterpret_cast<uint32_t*>(data + row * stride);
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(image, col, row);  // 24-bit TrueColor
                // Alpha is forced to full, so 0x336699 becomes 0xFF336699 and cairo's
                // premultiplied format needs no scaling of the colours.
                line[col] = 0xFF000000u | static_cast<uint32_t>(p & 0xFFFFFF);
            }
        }
        cairo_surface_mark_dirty(out);
        XDestroyImage(image);
    }
    XCloseDisplay(dpy);
    return out;
}

void CVirtualDisplay::Stop() {
    // The window manager is a client of the server, so it goes first, while its connection still
    // works.
    m_manager.Stop();
    m_server.Stop();
    if (!m_log.empty()) {
        std::error_code ec;
        // The error_code overload does not throw for a filesystem error, which matters because the
        // destructor comes through here.
        std::filesystem::remove(m_log, ec);
        std::filesystem::remove(m_log + ".wm", ec);
    }
}

}  // namespace testing_support
