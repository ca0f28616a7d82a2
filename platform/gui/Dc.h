#pragma once
// A device context: the drawing state the dialog code expects (selected font and
// bitmap, text and background colours, background mode) over a cairo context.
//
// A window's context wraps a cairo_t that the kernel made on the window's backing
// surface (clipped to what is to be painted) and does not own. A memory context
// (CreateCompatibleDC) owns its cairo_t, made on the bitmap selected into it: a 1 x 1
// stock bitmap until another is selected.
//
// Texts are in the publisher's code page and become UTF-8 only here (TextConvert.h);
// pango gets them as plain text, never as markup. A text ends at its first NUL byte. Fonts come from the fixed font map
// (FontMap.h). GetCairo() and GetPangoContext() let the skin library draw on the same
// context with cairo and pango itself.

#include <cairo.h>
#include <cstdint>
#include <memory>
#include <string>

#include <pango/pango.h>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Color.h"
#include "platform/gui/Font.h"
#include "platform/gui/Geometry.h"

namespace gui {

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Raster operation of BitBlt: the only one the dialogs use.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// DrawText formats.
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;  // with DT_SINGLELINE only
inline constexpr unsigned DT_BOTTOM = 0x0008;   // with DT_SINGLELINE only
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class CDC {
public:
    CDC();
    explicit CDC(cairo_t* cr);  // not owned
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    void Attach(cairo_t* cr);  // not owned; ends a memory context first
    cairo_t* Detach();
    // Makes this a memory context (`dc` may be null: compatible with the screen).
    bool CreateCompatibleDC(CDC* dc);
    void DeleteDC();
    bool IsMemoryDC() const { return m_stockBitmap != nullptr; }

    cairo_t* GetCairo() const { return m_cr; }
    PangoContext* GetPangoContext() const { return m_pango; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);  // returns the previous mode, 0 for an unknown mode
    int GetBkMode() const { return m_bkMode; }

    // Each returns what was selected before, or null (and changes nothing) for an object
    // that was not created. A bitmap can be selected into a memory context only.
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* GetCurrentFont() const { return m_font; }
    CBitmap* GetCurrentBitmap() const { return m_bitmap; }

    // Copies `width` x `height` pixels of `src` from (xSrc, ySrc) to (x, y), alpha
    // included; what lies outside the source becomes transparent black. Only SRCCOPY.
    bool BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, uint32_t rop = SRCCOPY);
    // Like the desktop platform, this also makes `color` the background colour.
    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);
    void IntersectClipRect(const RECT& rect);

    // One line with its top-left at (x, y); line breaks are not interpreted.
    bool TextOut(int x, int y, const std::string& text);
    // The text laid out in `rect` by `format` (DT_*), clipped to it unless DT_NOCLIP; "&"
    // underlines the next character ("&&" is one "&") unless DT_NOPREFIX. Returns the
    // height of the text (from the rectangle's top when it is centred or at the bottom),
    // 0 on failure. DT_CALCRECT sets rect's right and bottom to the text's extent and
    // draws nothing.
    int DrawText(const std::string& text, RECT* rect, unsigned format);
    // The size of `text` as TextOut draws it; an empty text is one line high.
    SIZE GetTextExtent(const std::string& text);

private:
    void SetCairo(cairo_t* cr, bool owned);
    PangoLayout* Layout(const std::string& utf8, bool singleParagraph);
    void FillBackground(double x, double y, double w, double h);

    cairo_t* m_cr = nullptr;
    bool m_ownsCr = false;
    PangoContext* m_pango = nullptr;
    PangoLayout* m_layout = nullptr;
    const PangoFontDescription* m_layoutFont = nullptr;

    CFont* m_font;
    CBitmap* m_bitmap = nullptr;
    std::unique_ptr<CBitmap> m_stockBitmap;  // memory contexts only
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
};

// Selects `object` into `dc` for the scope and restores what was selected before.
template <class T>
class CScopedSelectObject {
public:
    CScopedSelectObject(CDC& dc, T* object) : m_dc(dc), m_previous(dc.SelectObject(object)) {}
    ~CScopedSelectObject() {
        if (m_previous) m_dc.SelectObject(m_previous);
    }
    CScopedSelectObject(const CScopedSelectObject&) = delete;
    CScopedSelectObject& operator=(const CScopedSelectObject&) = delete;

    bool Selected() const { return m_previous != nullptr; }

private:
    CDC& m_dc;
    T* m_previous;
};

}  // namespace gui
