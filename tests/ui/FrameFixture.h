#pragma once
// A skin for the frame and dialog tests: a brush that records what it is asked to draw
// and places the caption buttons at fixed spots from the window's right edge, and
// bitmaps whose caption-button cells each carry a colour that names the cell.

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/BitmapProvider.h"
#include "tests/platform/KernelFixture.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinIds.h"
#include "ui/SkinInterface.h"

namespace frame_test {

// The colour of caption-strip cell `cell`, as cairo keeps an opaque pixel.
inline uint32_t CellColour(int cell) { return 0xFF000000u | (static_cast<uint32_t>(cell) * 10u << 16) | 0x3355u; }

class CTestBitmaps final : public gui::IBitmapProvider {
public:
    cairo_surface_t* LoadBitmap(unsigned id) override {
        if (id == skin_ids::kCaptionButtons) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 20);
            cairo_t* cr = cairo_create(s);
            for (int cell = 0; cell < 24; ++cell) {
                const uint32_t c = CellColour(cell);
                cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
                cairo_rectangle(cr, cell * 20, 0, 20, 20);
                cairo_fill(cr);
            }
            cairo_destroy(cr);
            return s;
        }
        // Every other bitmap of the skin at its size, in a colour of its own.
        const skin_ids::SkinBitmap* entry = skin_ids::Find(id);
        if (!entry) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, entry->width, entry->height);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, (id % 7) / 7.0, (id % 11) / 11.0, (id % 13) / 13.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    }
};

// Button i (close, maximise, minimise, toggle) sits at right - 24 * (i + 1), y 4.
class CRecordingBrush final : public CMyBrush {
public:
    std::vector<std::string> calls;
    std::vector<int> percents;
    std::vector<std::string> statuses;
    struct ServerCall {
        int hoverRow, chosenRegion, firstRegion;
    };
    std::vector<ServerCall> servers;  // the arguments of each DrawServer
    std::vector<RECT> focus;          // the rectangle of each DrawFocus
    std::vector<std::string> details;  // the line of figures of each paint

    static RECT ButtonAt(const RECT& window, int i) {
        const int32_t w = window.right - window.left;
        const int32_t left = w - 24 * (i + 1);
        return RECT{left, 4, left + 20, 24};
    }

    void SetDefaultFont(ISkinDC*) override { calls.push_back("SetDefaultFont"); }
    void DrawFrame(ISkinWindow* wnd) override { calls.push_back("DrawFrame " + wnd->GetWindowText()); }
    void DrawTitle(ISkinWindow*, unsigned int bitmap) override { calls.push_back("DrawTitle " + std::to_string(bitmap)); }
    void DrawSysBtn(ISkinWindow* wnd, RECT** const buttons, int mask) override {
        calls.push_back("DrawSysBtn " + std::to_string(mask));
        const RECT w = wnd->GetWindowRect();
        for (int i = 0; i < 4; ++i)
            if (buttons[i]) *buttons[i] = (mask & (1 << i)) ? ButtonAt(w, i) : RECT{0, 0, 0, 0};
    }
    void DrawMainPic(ISkinDC*, RECT* const, int, int, int) override { calls.push_back("DrawMainPic"); }
    void DrawImage(ISkinDC*, int, int, int) override { calls.push_back("DrawImage"); }
    void DrawServer(ISkinDC*, ServerInfo* const*, int hoverRow, int chosenRegion, int firstRegion) override {
        calls.push_back("DrawServer");
        servers.push_back({hoverRow, chosenRegion, firstRegion});
    }
    void DrawFocus(ISkinDC*, RECT rect) override {
        calls.push_back("DrawFocus");
        focus.push_back(rect);
    }
    void DrawMainBtns(ISkinDC*, RECT* const, int, int) override { calls.push_back("DrawMainBtns"); }
    void DrawProgressBar(ISkinDC* dc, RECT rect, int percent, std::string& status, int) override {
        percents.push_back(percent);
        statuses.push_back(status);
        // The face: grey, with the bar's share in green, so a snapshot shows the percentage.
        cairo_t* cr = dc->GetCairo();
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_rectangle(cr, rect.left, rect.top, (rect.right - rect.left) * percent / 100.0, rect.bottom - rect.top);
        cairo_fill(cr);
    }
    void DrawProgressDetail(ISkinDC*, RECT, const std::string& detail) override {
        details.push_back(detail);
    }
    void SetWindowRgn(ISkinWindow* wnd, int kind) override {
        calls.push_back("SetWindowRgn " + std::to_string(kind));
        const RECT w = wnd->GetWindowRect();
        cairo_rectangle_int_t r{2, 0, w.right - w.left - 4, w.bottom - w.top};
        cairo_region_t* region = cairo_region_create_rectangle(&r);
        wnd->SetWindowRgn(region, true);
        cairo_region_destroy(region);
    }
};

// A headless kernel with the test skin installed; a test may start it again on a
// screen of another size.
class FrameTest : public testing::Test {
protected:
    void StartKernel(gui::SIZE screen) {
        m_kernelPtr.reset();
        m_backendPtr = std::make_unique<gui::CHeadlessBackend>(screen);
        m_kernelPtr = std::make_unique<gui::CKernel>(*m_backendPtr);
    }
    gui::CHeadlessBackend& Backend() { return *m_backendPtr; }
    gui::CKernel& Kernel() { return *m_kernelPtr; }

    void SetUp() override {
        StartKernel({1024, 768});
        m_previousBitmaps = gui::SetBitmapProvider(&m_bitmaps);
        m_previousBrush = g_pBrush;
        g_pBrush = &m_brush;
        g_nShownSkinDialogs = 0;
    }
    void TearDown() override {
        gui::SetBitmapProvider(m_previousBitmaps);
        g_pBrush = m_previousBrush;
        g_nShownSkinDialogs = 0;
    }

    std::unique_ptr<gui::CHeadlessBackend> m_backendPtr;
    std::unique_ptr<gui::CKernel> m_kernelPtr;
    CTestBitmaps m_bitmaps;
    CRecordingBrush m_brush;
    gui::IBitmapProvider* m_previousBitmaps = nullptr;
    CMyBrush* m_previousBrush = nullptr;
};

}  // namespace frame_test
