#pragma once
// The skin library's brush: every drawing operation of CMyBrush and the source of the
// skin's bitmaps, which it registers with the host while it lives.

#include <map>
#include <tuple>

#include "ui/SkinInterface.h"

namespace skin {

class CSkinBrush final : public CMyBrush, private ISkinBitmaps {
public:
    explicit CSkinBrush(ISkinHost* host);
    ~CSkinBrush() override;
    CSkinBrush(const CSkinBrush&) = delete;
    CSkinBrush& operator=(const CSkinBrush&) = delete;

    void SetDefaultFont(ISkinDC* dc) override;
    void DrawFrame(ISkinWindow* wnd) override;
    void DrawTitle(ISkinWindow* wnd, unsigned int titleBitmap) override;
    void DrawSysBtn(ISkinWindow* wnd, RECT** const buttons, int mask) override;
    void DrawMainPic(ISkinDC* dc, RECT* const areas, int width, int height, int variant) override;
    void DrawImage(ISkinDC* dc, int x, int y, int image) override;
    void DrawServer(ISkinDC* dc, ServerInfo* const* servers, int hoverRow, int clickedRegion,
                    int firstRegion) override;
    void DrawMainBtns(ISkinDC* dc, RECT* const areas, int hovered, int wide) override;
    void DrawProgressBar(ISkinDC* dc, RECT rect, int percent, std::string& status, int style) override;
    void DrawProgressDetail(ISkinDC* dc, RECT rect, const std::string& detail) override;
    void SetWindowRgn(ISkinWindow* wnd, int kind) override;
    void DrawFocus(ISkinDC* dc, RECT rect) override;

private:
    cairo_surface_t* LoadBitmap(unsigned id, double scale) override;
    // A new surface of `width` x `height` at `scale` with `draw` run on it; null on failure.
    template <class Draw>
    cairo_surface_t* Render(int width, int height, double scale, Draw&& draw);
    // Bitmap `id` (or a main picture of at least `width` x `height`) at `scale`, kept
    // for later paints; not a new reference.
    cairo_surface_t* Cached(unsigned id, double scale, int width = 0, int height = 0);
    PangoContext* OwnPango();

    ISkinHost* m_host;
    PangoContext* m_pango = nullptr;  // for text drawn into the skin's own surfaces
    std::map<std::tuple<unsigned, double, int, int>, cairo_surface_t*> m_cache;
};

}  // namespace skin
