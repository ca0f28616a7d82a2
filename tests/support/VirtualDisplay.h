#pragma once
// A private X server for the window tests: Xvfb on a display number it picks itself,
// with openbox managing its windows, started and stopped by the test. DISPLAY points at
// it once Start has succeeded.

#include <cairo.h>

#include <string>

#include "tests/net/PeerProcess.h"

namespace testing_support {

class CVirtualDisplay {
public:
    CVirtualDisplay() = default;
    ~CVirtualDisplay();
    CVirtualDisplay(const CVirtualDisplay&) = delete;
    CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

    // `width` x `height` at 24 bits, with openbox unless `windowManager` is false; false
    // with the reason (the server's own words where it gave some) when the server or the
    // window manager does not come up.
    // With `abstractSocketOnly` the server makes no socket file in /tmp/.X11-unix, as
    // private displays started with "-nolisten unix" do.
    bool Start(int width, int height, std::string* error, bool windowManager = true,
               bool abstractSocketOnly = false);
    void Stop();
    const std::string& Name() const { return m_name; }
    // What the X server shows in the rectangle (device pixels), read back from it as
    // an opaque image; null on failure.
    cairo_surface_t* Capture(int x, int y, int width, int height) const;

private:
    bool WaitForWindowManager(int timeoutMs);

    CPeerProcess m_server;
    CPeerProcess m_manager;
    std::string m_name;
    std::string m_log;
};

}  // namespace testing_support
