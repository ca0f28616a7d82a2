/*
 * Adapts the window kernel to the interfaces the skin library calls. Drawing goes from the library
 * through CSkinDC to a gui::CDC, and window requests go through CSkinWindow to a gui::CWnd. Bitmap
 * loads run the other way, from the kernel's provider hook through CSkinHost to the library's
 * source. A context taken with GetWindowDC has to go back through ReleaseWindowDC before the next
 * one can be taken.
 */
#include "ui/SkinHost.h"

#include <map>
#include <tuple>

#include "platform/gui/Font.h"
#include "platform/gui/FontMap.h"
#include "platform/gui/TextConvert.h"

namespace ui {

static_assert(sizeof(::RECT) == sizeof(gui::RECT), "the skin's rectangles are the kernel's");

bool CSkinDC::SelectFont(const char* family, int heightPx, int weight) {
    if (!family) return false;
    // Fonts by description, made once: a context keeps a pointer to what it selected.
    static std::map<std::tuple<std::string, int, int>, std::unique_ptr<gui::CFont>> fonts;
    // A failed creation leaves its entry in the map, so later calls with the same description skip
    // CreateFont and rest on the IsCreated test.
    auto& font = fonts[{family, heightPx, weight}];
    if (!font) {
        font = std::make_unique<gui::CFont>();
        if (!font->CreateFont(family, heightPx, weight)) return false;
    }
    return font->IsCreated() && m_dc.SelectObject(font.get()) != nullptr;
}

struct CSkinWindow::CWindowDC {
    explicit CWindowDC(cairo_t* context) : cr(context), dc(context), skin(dc) {}
    cairo_t* cr;
    gui::CDC dc;
    CSkinDC skin;
};

CSkinWindow::CSkinWindow(gui::CWnd& wnd) : m_wnd(wnd) {}

CSkinWindow::~CSkinWindow() {
    if (m_dc) ReleaseWindowDC(&m_dc->skin);
}

RECT CSkinWindow::GetWindowRect() {
    const gui::RECT r = m_wnd.GetWindowRect();
    return RECT{r.left, r.top, r.right, r.bottom};
}

std::string CSkinWindow::GetWindowText() { return m_wnd.GetWindowText(); }

ISkinDC* CSkinWindow::GetWindowDC() {
    if (m_dc) return nullptr;
    cairo_t* cr = m_wnd.GetDrawContext(true);
    if (!cr) return nullptr;
    m_dc = std::make_unique<CWindowDC>(cr);
    return &m_dc->skin;
}

void CSkinWindow::ReleaseWindowDC(ISkinDC* dc) {
    if (!m_dc || dc != &m_dc->skin) return;
    // Detached first, so that the wrapper no longer holds the cairo context when it is destroyed
    // and the kernel gets it back.
    cairo_t* cr = m_dc->dc.Detach();
    m_dc.reset();
    m_wnd.ReleaseDrawContext(cr);
}

bool CSkinWindow::SetWindowRgn(const cairo_region_t* region, bool redraw) {
    gui::CRgn shape;
    if (region) {
        const int n = cairo_region_num_rectangles(region);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            gui::CRgn band;
            // Cairo gives a size, the kernel takes outer edges: x 10 with width 5 becomes left 10,
            // right 15.
            band.CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height);
            shape.CombineRgn(&shape, &band, gui::RGN_OR);
        }
    }
    m_region = shape;
    return m_wnd.SetWindowRgn(&m_region, redraw) != 0;
}

CSkinHost::CSkinHost() = default;

CSkinHost::~CSkinHost() { SetBitmapSource(nullptr); }

PangoContext* CSkinHost::CreatePangoContext() { return gui::CreatePangoContext(); }

std::string CSkinHost::ToUtf8(const std::string& text) { return gui::ToUtf8(text); }

void CSkinHost::SetBitmapSource(ISkinBitmaps* source) {
    m_provider.source = source;
    // Only the first source installs the provider; a later one just replaces the pointer, so
    // m_previous never becomes this object's own provider.
    if (source && !m_installed) {
        m_previous = gui::SetBitmapProvider(&m_provider);
        m_installed = true;
    } else if (!source && m_installed) {
        gui::SetBitmapProvider(m_previous);
        m_previous = nullptr;
        m_installed = false;
    }
}

cairo_surface_t* CSkinHost::CProvider::LoadBitmap(unsigned id) {
    return source ? source->LoadBitmap(id, scale) : nullptr;
}

}  // namespace ui
