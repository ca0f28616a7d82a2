#pragma once
// Whether the web view's sandboxed process can reach the display. The sandbox has its
// own network namespace, so an X server reached only through its abstract socket (one
// started with "-nolisten unix", as private displays often are) is out of its reach,
// and WebKit then aborts the whole program when the web process cannot open it.

#include <string>

// `display` as GDK names an X display (":0", "unix:1.0", "host:2", "/path/to/sock:0").
// True when a sandboxed process can connect to it: a local display needs its socket
// file /tmp/.X11-unix/X<n> (which the sandbox binds), a remote one goes by TCP.
// False with the reason in `why` otherwise. `socketFolder` is for tests.
bool SandboxReachesX11Display(const std::string& display, std::string* why,
                              const std::string& socketFolder = "/tmp/.X11-unix");

// The same for the default GDK display: Wayland and other non-X backends hand the
// sandbox their socket files, and pass.
bool SandboxReachesDefaultDisplay(std::string* why);
