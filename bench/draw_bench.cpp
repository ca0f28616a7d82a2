// A full repaint of the 795 x 530 main window the way its paint handler does it
// (a memory context with a fresh buffer, filled black, part of the window copied in,
// the background picture, a few hundred fills, cell blits and text runs, the buffer
// copied to the window), through the device context, beside a bare cairo and pango
// program drawing the same operations. The goal is at most 1.5 times the bare time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "platform/gui/Dc.h"
#include "platform/gui/FontMap.h"
#include "platform/gui/TextConvert.h"

namespace {

constexpr int kWidth = 795, kHeight = 530;

// One drawing step, prepared once and replayed by both repaint functions. Each of them switches on
// kind, so a new kind needs a case in both, or SamePicture finds different pixels.
struct Op {
    enum Kind { Fill, Blit, Text, Box } kind;
    gui::RECT rect;          // fill and box: the rectangle; blit and text: the position
    gui::COLORREF color = 0;
    int cell = 0;            // blit: the 20 x 20 cell of the strip
    std::string text;        // text and box, in the code page
    std::string utf8;        // the same text for the bare program
    unsigned format = 0;     // box: DrawText format
};

// GetScene allocates one Scene and never frees it, so the three surfaces live until the process
// ends. Repaints change the pixels of window, but background, strip and ops stay as they were
// built.
struct Scene {
    cairo_surface_t* window;      // the window's backing surface
    cairo_surface_t* background;  // the skin's 795 x 530 picture
    cairo_surface_t* strip;       // a 480 x 20 strip of 24 cells
    std::vector<Op> ops;
};

// The caller owns the returned surface. The seed only shifts the blue of the first colour stop: 0
// gives 0.3 and 1 gives 0.4, so the background and the strip differ.
cairo_surface_t* Picture(int w, int h, int seed) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.1, 0.2, 0.3 + seed * 0.1);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.8, 0.6, 0.2);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    return s;
}

// Built on the first call and shared by both benchmarks. The 600 operations follow from i alone:
// 300 fills, 150 blits, 75 plain text runs and 75 text boxes.
const Scene& GetScene() {
    static Scene* scene = [] {
        auto* s = new Scene;
        s->window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        s->background = Picture(kWidth, kHeight, 0);
        s->strip = Picture(480, 20, 1);
        // Some names hold bytes above 0x7F, so the text runs are not all plain ASCII and the
        // conversion to UTF-8 matters.
        const char* names[] = {"Region \xD6\xD0\xCE\xC4 1", "Skyvault East", "\xCE\xB4\xD6\xAA",
                               "Server list 12", "Notice", "Start"};
        unsigned seed = 1;
        // A linear congruential generator with wrapping unsigned arithmetic, giving 0 to n - 1. It
        // takes the upper half of the seed because the low bits of such a generator repeat after
        // short periods. The first call turns seed 1 into 1103527590, whose upper half is 16838,
        // and 16838 % 635 makes the first x 328.
        auto next = [&seed](unsigned n) { seed = seed * 1103515245 + 12345; return (seed >> 16) % n; };
        for (int i = 0; i < 600; ++i) {
            Op op;
            // The margins keep every rectangle inside the window. The widest, a box of 149, ends
            // at 634 + 149 = 783 at most, and the tallest, a fill of 24, ends at 499 + 24 = 523.
            const int x = static_cast<int>(next(kWidth - 160)), y = static_cast<int>(next(kHeight - 30));
            switch (i % 4) {
            case 0:
            case 1:
                op.kind = Op::Fill;
                op.rect = gui::MakeRect(x, y, 10 + static_cast<int>(next(60)), 5 + static_cast<int>(next(20)));
                op.color = gui::RGB(next(256), next(256), next(256));
                break;
            case 2:
                op.kind = Op::Blit;
                op.rect = gui::MakeRect(x, y, 20, 20);
                op.cell = static_cast<int>(next(24));
                break;
            default:
                op.text = names[next(6)];
                // Converted while the scene is built, so the bare program's time includes no code
                // page conversion.
                op.utf8 = gui::ToUtf8(op.text);
                op.color = gui::RGB(255, 255, next(256));
                // Only i % 4 == 3 gets here, so i % 8 is 3 or 7 and plain text alternates with
                // boxes.
                if (i % 8 == 3) {
                    op.kind = Op::Text;
                    op.rect = gui::MakeRect(x, y, 0, 0);
                } else {
                    op.kind = Op::Box;
                    op.rect = gui::MakeRect(x, y, 70 + static_cast<int>(next(80)), 18);
                    op.format = gui::DT_SINGLELINE | gui::DT_VCENTER |
                                (next(2) ? gui::DT_CENTER : gui::DT_END_ELLIPSIS);
                }
                break;
            }
            s->ops.push_back(op);
        }
        return s;
    }();
    return *scene;
}

// Every step here has its counterpart in RepaintBare, in the same order. A change to one must be
// made in the other, or the two times no longer describe the same work.
void RepaintThroughDc(const Scene& scene, const gui::CFont& font) {
    cairo_t* windowCr = cairo_create(scene.window);
    gui::CDC window(windowCr);
    gui::CDC dc, skin;
    dc.CreateCompatibleDC(&window);
    skin.CreateCompatibleDC(&window);
    gui::CBitmap buffer, background, strip;
    buffer.CreateCompatibleBitmap(&window, kWidth, kHeight);
    // The reference added here is the bitmap's; the scene keeps its own, so the picture is still
    // there for the next repaint.
    background.Attach(cairo_surface_reference(scene.background));
    strip.Attach(cairo_surface_reference(scene.strip));
    // Declared after dc and buffer, so its destructor runs while both still exist.
    gui::CScopedSelectObject<gui::CBitmap> selectBuffer(dc, &buffer);

    dc.FillSolidRect(0, 0, kWidth, kHeight, gui::RGB(0, 0, 0));
    // Copies the 450 x 483 area at the lower right. The background drawn next covers it
    // completely, so this step adds to the time but not to the picture.
    dc.BitBlt(345, 47, kWidth - 345, kHeight - 47, &window, 345, 47, gui::SRCCOPY);
    {
        // The inner scope ends this selection before the strip is selected into the same context.
        gui::CScopedSelectObject<gui::CBitmap> selectBackground(skin, &background);
        dc.BitBlt(0, 0, kWidth, kHeight, &skin, 0, 0, gui::SRCCOPY);
    }
    gui::CScopedSelectObject<gui::CBitmap> selectStrip(skin, &strip);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SelectObject(const_cast<gui::CFont*>(&font));
    for (const Op& op : scene.ops) {
        switch (op.kind) {
        case Op::Fill: dc.FillSolidRect(op.rect, op.color); break;
        case Op::Blit: dc.BitBlt(op.rect.left, op.rect.top, 20, 20, &skin, op.cell * 20, 0, gui::SRCCOPY); break;
        case Op::Text:
            dc.SetTextColor(op.color);
            dc.TextOut(op.rect.left, op.rect.top, op.text);
            break;
        case Op::Box: {
            dc.SetTextColor(op.color);
            // The scene is const and DrawText takes a pointer to a modifiable rectangle, so it
            // works on a copy.
            gui::RECT rc = op.rect;
            dc.DrawText(op.text, &rc, op.format);
            break;
        }
        }
    }
    window.BitBlt(0, 0, kWidth, kHeight, &dc, 0, 0, gui::SRCCOPY);
    // The cairo context was created by this function, and the device context outlives the next
    // line, so it must let go of the pointer before it is destroyed.
    window.Detach();
    cairo_destroy(windowCr);
}

void SetColor(cairo_t* cr, gui::COLORREF c) {
    cairo_set_source_rgb(cr, gui::GetRValue(c) / 255.0, gui::GetGValue(c) / 255.0, gui::GetBValue(c) / 255.0);
}

// The layout comes from the caller with its font already set, so choosing the font is not part of
// the time.
void RepaintBare(const Scene& scene, PangoLayout* layout) {
    cairo_t* windowCr = cairo_create(scene.window);
    // This format has no alpha, so the buffer is opaque and the final copy leaves the window's
    // alpha at full. WindowPixels compares alpha too.
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(buffer);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // SOURCE replaces pixels instead of blending them, as a plain copy does.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, scene.window, 0, 0);
    cairo_rectangle(cr, 345, 47, kWidth - 345, kHeight - 47);
    cairo_fill(cr);
    cairo_set_source_surface(cr, scene.background, 0, 0);
    cairo_paint(cr);
    // OVER is the state every operation below starts from; the blit leaves it for SOURCE and has
    // to put it back.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The layout outlives each cairo context, so its pango context must take on the settings of
    // the new one.
    pango_cairo_update_context(cr, pango_layout_get_context(layout));
    for (const Op& op : scene.ops) {
        switch (op.kind) {
        case Op::Fill:
            SetColor(cr, op.color);
            cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height());
            cairo_fill(cr);
            break;
        case Op::Blit:
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            // Places the whole strip so that the wanted cell falls on the target, and the
            // rectangle cuts out the rest. Cell 3 at x 100 puts the strip at 40, and its pixels 60
            // to 79 land on 100 to 119.
            cairo_set_source_surface(cr, scene.strip, op.rect.left - op.cell * 20, op.rect.top);
            cairo_rectangle(cr, op.rect.left, op.rect.top, 20, 20);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            break;
        case Op::Text:
            // The layout is shared by all text, so the width and ellipsis of an earlier box must
            // be cleared.
            pango_layout_set_width(layout, -1);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
            pango_layout_set_text(layout, op.utf8.c_str(), -1);
            SetColor(cr, op.color);
            cairo_move_to(cr, op.rect.left, op.rect.top);
            pango_cairo_show_layout(cr, layout);
            break;
        case Op::Box: {
            const bool ellipsis = op.format & gui::DT_END_ELLIPSIS;
            // Pango counts in 1/1024 of a pixel, so a box 100 wide becomes 102400. With -1 there
            // is no limit and nothing is shortened.
            pango_layout_set_width(layout, ellipsis ? op.rect.Width() * PANGO_SCALE : -1);
            pango_layout_set_ellipsize(layout, ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
            pango_layout_set_text(layout, op.utf8.c_str(), -1);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            int x = op.rect.left;
            // Text 40 wide in a box of 100 moves right by 30. Text 120 wide moves left by 10, and
            // the clip cuts both ends.
            if (op.format & gui::DT_CENTER) x += (op.rect.Width() - w) / 2;
            // A clip can only shrink, so without the save and restore every later operation would
            // be confined to this box.
            cairo_save(cr);
            cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height());
            cairo_clip(cr);
            SetColor(cr, op.color);
            cairo_move_to(cr, x, op.rect.top + (op.rect.Height() - h) / 2);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
            break;
        }
        }
    }
    cairo_destroy(cr);
    cairo_set_operator(windowCr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(windowCr, buffer, 0, 0);
    cairo_paint(windowCr);
    cairo_destroy(windowCr);
    cairo_surface_destroy(buffer);
}

// Owns both objects; context is declared first because layout is created from it. It must not be
// copied, since each copy's destructor would release the same pair.
struct CBareText {
    PangoContext* context = gui::CreatePangoContext();
    PangoLayout* layout = pango_layout_new(context);
    CBareText() {
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, gui::kDefaultFontFamilies);
        // An absolute size is in device units, so 13 is 13 pixels whatever the resolution,
        // matching the 13 given to CreateFont.
        pango_font_description_set_absolute_size(desc, 13 * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_font_description_free(desc);
    }
    ~CBareText() {
        g_object_unref(layout);
        g_object_unref(context);
    }
};

// Flushing first makes pending drawing reach the memory that is read. The copy holds whole rows,
// 3180 bytes for 795 pixels of four bytes, times 530.
std::string WindowPixels(const Scene& scene) {
    cairo_surface_flush(scene.window);
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(scene.window));
    return std::string(data, static_cast<size_t>(cairo_image_surface_get_stride(scene.window)) * kHeight);
}

// The repaint reads from the window, so both programs must start from the same content. Clearing
// also keeps the first picture from standing in for something the second failed to draw.
void ClearWindow(const Scene& scene) {
    cairo_t* cr = cairo_create(scene.window);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// Both programs must draw the same picture, or their times say nothing.
bool SamePicture(const Scene& scene, const gui::CFont& font) {
    ClearWindow(scene);
    RepaintThroughDc(scene, font);
    const std::string throughDc = WindowPixels(scene);
    ClearWindow(scene);
    CBareText bare;
    RepaintBare(scene, bare.layout);
    return WindowPixels(scene) == throughDc;
}

void BM_RepaintThroughDc(benchmark::State& state) {
    const Scene& scene = GetScene();
    gui::CFont font;
    font.CreateFont(gui::kDefaultFontFamilies, 13);
    // Checked before the timed loop, so the two comparison repaints are not counted.
    if (!SamePicture(scene, font)) state.SkipWithError("the two programs draw different pictures");
    for (auto _ : state) {
        RepaintThroughDc(scene, font);
        // Both benchmarks flush inside the loop, so drawing still pending counts towards the
        // repaint that caused it.
        cairo_surface_flush(scene.window);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.ops.size()));
}
BENCHMARK(BM_RepaintThroughDc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintBareCairo(benchmark::State& state) {
    const Scene& scene = GetScene();
    CBareText bare;
    for (auto _ : state) {
        RepaintBare(scene, bare.layout);
        cairo_surface_flush(scene.window);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.ops.size()));
}
BENCHMARK(BM_RepaintBareCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
