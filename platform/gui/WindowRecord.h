#pragma once
// The kernel's state of one window (internal to the kernel). Top-level rectangles are
// in screen coordinates, children's in their parent's client coordinates; the client
// rectangle is kept in window coordinates, as WM_NCCALCSIZE left it.

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/UpdateRegion.h"
#include "platform/gui/Wnd.h"

namespace gui {

struct CSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CSurfacePtr = std::unique_ptr<cairo_surface_t, CSurfaceDeleter>;
struct CRegionDeleter {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using CRegionPtr = std::unique_ptr<cairo_region_t, CRegionDeleter>;

struct CWindowRecord {
    HWND hwnd = nullptr;
    CWnd* handler = nullptr;
    std::unique_ptr<CWnd> ownedHandler;  // the kernel's own object when no one bound one
    WindowKind kind = WindowKind::Generic;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    std::vector<HWND> children;  // bottom first
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    RECT rect;
    RECT client;  // window coordinates
    bool visible = false;
    bool enabled = true;
    bool minimized = false;
    bool maximized = false;
    bool hiddenWithOwner = false;  // shown again when the owner is restored
    RECT restoreRect;
    std::string text;
    std::map<std::string, intptr_t> props;
    LPARAM cursor = IDC_ARROW;
    LPARAM image = 0;  // static controls
    CRegionPtr shape;  // SetWindowRgn, window coordinates; null: the whole rectangle
    bool dying = false;
    bool nativeCreated = false;

    // Top-level windows: the backing surface and what of it needs painting.
    CSurfacePtr surface;
    CUpdateRegion update;
    bool ncDirty = false;
    bool eraseDirty = false;
    const CUpdateRegion* paintPass = nullptr;  // while its paint pass runs

    bool IsChild() const { return (style & WS_CHILD) != 0; }
};

}  // namespace gui
