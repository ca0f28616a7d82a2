#pragma once
// The launcher's side of the skin library's interface (SkinInterface.h), over the window
// kernel and its drawing layer: device contexts, windows, the fixed fonts, the code page
// and the bitmap provider.

#include <memory>
#include <string>

// Before anything that includes glib, whose TRUE and FALSE macros clash with the
// kernel's constants of the same names.
#include "platform/gui/Wnd.h"

#include "platform/gui/BitmapProvider.h"
#include "platform/gui/Dc.h"
#include "platform/gui/Region.h"
#include "ui/SkinInterface.h"

namespace ui {

// A device context for the skin: a gui::CDC it does not own.
class CSkinDC final : public ISkinDC {
public:
    explicit CSkinDC(gui::CDC& dc) : m_dc(dc) {}

    cairo_t* GetCairo() override { return m_dc.GetCairo(); }
    PangoContext* GetPangoContext() override { return m_dc.GetPangoContext(); }
    // The font lives as long as the process, so the context may keep it selected.
    bool SelectFont(const char* family, int heightPx, int weight) override;

private:
    gui::CDC& m_dc;
};

// A window for the skin.
class CSkinWindow final : public ISkinWindow {
public:
    explicit CSkinWindow(gui::CWnd& wnd);
    ~CSkinWindow();
    CSkinWindow(const CSkinWindow&) = delete;
    CSkinWindow& operator=(const CSkinWindow&) = delete;

    RECT GetWindowRect() override;
    std::string GetWindowText() override;
    // One context at a time, over the kernel's non-client draw context.
    ISkinDC* GetWindowDC() override;
    void ReleaseWindowDC(ISkinDC* dc) override;
    bool SetWindowRgn(const cairo_region_t* region, bool redraw) override;

    // The last shape asked for (window coordinates), empty before the first; the
    // kernel's SetWindowRgn gives it to the window.
    const gui::CRgn& Region() const { return m_region; }

private:
    struct CWindowDC;
    gui::CWnd& m_wnd;
    std::unique_ptr<CWindowDC> m_dc;
    gui::CRgn m_region;
};

// The host table the skin library gets: fonts and text from the drawing layer, and its
// bitmaps served through the kernel's bitmap provider while it is installed.
class CSkinHost final : public ISkinHost {
public:
    CSkinHost();
    ~CSkinHost();
    CSkinHost(const CSkinHost&) = delete;
    CSkinHost& operator=(const CSkinHost&) = delete;

    PangoContext* CreatePangoContext() override;
    std::string ToUtf8(const std::string& text) override;
    void SetBitmapSource(ISkinBitmaps* source) override;

    // Device pixels per pixel of the bitmaps the provider loads (the screen's scale).
    void SetDeviceScale(double scale) { m_provider.scale = scale; }

private:
    struct CProvider final : gui::IBitmapProvider {
        cairo_surface_t* LoadBitmap(unsigned id) override;
        ISkinBitmaps* source = nullptr;
        double scale = 1;
    };
    CProvider m_provider;
    gui::IBitmapProvider* m_previous = nullptr;
    bool m_installed = false;
};

}  // namespace ui
