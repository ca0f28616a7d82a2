#pragma once
// The skin library "Interface.dll": CMyBrush, which the library implements and the
// launcher draws every skinned surface through, and what the library needs of its host,
// as small abstract classes the launcher implements (SkinHost.h). The library links no
// code of the launcher; everything it asks of a window, a device context, the fonts, the
// code page or the bitmap provider crosses through these virtual calls. All calls run on
// the UI thread.
//
// Rectangles are left, top, right, bottom with the right and bottom edges outside.
// Texts are 8-bit in the publisher's code page.

#include <cairo.h>
#include <pango/pango.h>

#include <string>

#include "config/ServerInfo.h"

// Raised whenever a declaration in this file changes; the launcher refuses a library of
// another version.
inline constexpr int kSkinInterfaceVersion = 2;

inline constexpr char kSkinLibraryFile[] = "Interface.dll";
inline constexpr char kSkinFactoryName[] = "CreateMyBrush";

// The records DrawServer reads: the main window's array of region slots.
inline constexpr int kSkinServerSlots = 8;

// A device context of the host: a memory context of a paint, or a window's own context.
class ISkinDC {
public:
    // Its cairo context, with the origin and clip the host set; may be null.
    virtual cairo_t* GetCairo() = 0;
    // A pango context on the host's fixed font map (not a new reference).
    virtual PangoContext* GetPangoContext() = 0;
    // Selects a font into the context: `family` may be a comma-separated fallback list,
    // `heightPx` the em height in pixels, `weight` 100 to 900.
    virtual bool SelectFont(const char* family, int heightPx, int weight) = 0;

protected:
    ~ISkinDC() = default;
};

// A window of the host.
class ISkinWindow {
public:
    virtual RECT GetWindowRect() = 0;  // screen coordinates
    virtual std::string GetWindowText() = 0;
    // The window's own context for non-client drawing, origin at the window's top-left;
    // null when there is none. Give it back with ReleaseWindowDC.
    virtual ISkinDC* GetWindowDC() = 0;
    virtual void ReleaseWindowDC(ISkinDC* dc) = 0;
    // Shapes the window to `region`, in window coordinates (not taken over).
    virtual bool SetWindowRgn(const cairo_region_t* region, bool redraw) = 0;

protected:
    ~ISkinWindow() = default;
};

// The library's bitmaps, which the host serves by id to whatever loads a bitmap.
class ISkinBitmaps {
public:
    // A new image surface of bitmap `id` drawn at `scale` device pixels per pixel (its
    // device scale set to match), or null for an id the library does not have.
    virtual cairo_surface_t* LoadBitmap(unsigned id, double scale) = 0;

protected:
    ~ISkinBitmaps() = default;
};

// What the launcher offers the library; it outlives the brush.
class ISkinHost {
public:
    // A new pango context on the host's fixed font map (the caller unrefs it).
    virtual PangoContext* CreatePangoContext() = 0;
    // `text` in the publisher's code page as valid UTF-8 (bad bytes become U+FFFD).
    virtual std::string ToUtf8(const std::string& text) = 0;
    // Installs the source of the bitmaps the host loads by id; null removes it.
    virtual void SetBitmapSource(ISkinBitmaps* source) = 0;

protected:
    ~ISkinHost() = default;
};

class CMyBrush {
public:
    virtual ~CMyBrush() = default;

    // Selects the skin's text font into `dc`.
    virtual void SetDefaultFont(ISkinDC* dc) = 0;
    // The frame of a skinned dialog, through its window context.
    virtual void DrawFrame(ISkinWindow* wnd) = 0;
    // The caption band with the window text, drawn as bitmap `titleBitmap` is.
    virtual void DrawTitle(ISkinWindow* wnd, unsigned int titleBitmap) = 0;
    // Writes the rectangle (window coordinates) of each caption button whose bit is set
    // in `mask` through buttons[i] (0 close, 1 maximise, 2 minimise, 3 size toggle); the
    // others get an empty rectangle. A null pointer is skipped.
    virtual void DrawSysBtn(ISkinWindow* wnd, RECT** const buttons, int mask) = 0;
    // The main window's background for a window `width` x `height`, picture `variant`
    // 0 to 2; `areas` are main-button areas 2 to 5, which this call writes.
    virtual void DrawMainPic(ISkinDC* dc, RECT* const areas, int width, int height, int variant) = 0;
    // Bitmap `image` with its top-left at (x, y).
    virtual void DrawImage(ISkinDC* dc, int x, int y, int image) = 0;
    // The visible region rows: row r (0 to 2) shows region firstRegion + r in the row
    // rectangle of record r. `servers` holds kSkinServerSlots pointers, null where no
    // region; the number of regions is record 0's count.
    virtual void DrawServer(ISkinDC* dc, ServerInfo* const* servers, int hoverRow, int clickedRegion,
                            int firstRegion) = 0;
    // The fixed buttons in `areas` (6 of them); an area with left >= right or top >=
    // bottom holds no button. `hovered` is an area's index or -1; `wide` is 1 when the
    // window is at its large size.
    virtual void DrawMainBtns(ISkinDC* dc, RECT* const areas, int hovered, int wide) = 0;
    // The whole face of the progress dialog: the bar of `rect` at `percent` (0 to 100)
    // and the status text.
    virtual void DrawProgressBar(ISkinDC* dc, RECT rect, int percent, std::string& status, int style) = 0;
    // The line of figures under the status text (UTF-8, the launcher's own words), on the
    // face DrawProgressBar drew with the same `rect`; empty draws nothing.
    virtual void DrawProgressDetail(ISkinDC* dc, RECT rect, const std::string& detail) = 0;
    // Shapes the window; `kind` 1 is the progress dialog's shape.
    virtual void SetWindowRgn(ISkinWindow* wnd, int kind) = 0;
    // The keyboard focus: a frame drawn just outside `rect`, at most 3 pixels off it.
    virtual void DrawFocus(ISkinDC* dc, RECT rect) = 0;
};

// The one function the library exports. Returns the library's interface version and,
// only when it equals `hostVersion`, a new brush in *brush (else null). The caller
// deletes the brush before it unloads the library.
extern "C" {
using SkinFactory = int (*)(int hostVersion, ISkinHost* host, CMyBrush** brush);
}
