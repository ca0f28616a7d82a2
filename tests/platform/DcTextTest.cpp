// Text through device contexts: the fixed fonts, DrawText's placement and clipping,
// text extents, and code-page bytes that are not text.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include "platform/gui/Dc.h"
#include "platform/gui/FontMap.h"
#include "tests/support/ImageCompare.h"

namespace {

using testing_support::InkBounds;

constexpr gui::COLORREF kWhite = gui::RGB(255, 255, 255);
constexpr gui::COLORREF kBlack = gui::RGB(0, 0, 0);

// A memory context on a white bitmap, black transparent text in a 14-pixel font.
class CCanvas {
public:
    CCanvas(int width, int height) {
        m_bitmap.CreateBitmap(width, height);
        m_dc.CreateCompatibleDC(nullptr);
        m_dc.SelectObject(&m_bitmap);
        m_font.CreateFont(gui::kDefaultFontFamilies, 14);
        m_dc.SelectObject(&m_font);
        Clear();
    }
    void Clear() {
        m_dc.FillSolidRect(0, 0, m_bitmap.GetSize().cx, m_bitmap.GetSize().cy, kWhite);
        m_dc.SetBkMode(gui::TRANSPARENT);
        m_dc.SetTextColor(kBlack);
    }
    gui::CDC& Dc() { return m_dc; }
    gui::RECT Ink() { return InkBounds(m_bitmap.GetSurface(), 0xFFFFFF); }
    cairo_surface_t* Surface() { return m_bitmap.GetSurface(); }

private:
    gui::CBitmap m_bitmap;
    gui::CDC m_dc;
    gui::CFont m_font;
};

bool Inside(const gui::RECT& inner, const gui::RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Str(const gui::RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The family of the font pango picks for each character of `utf8`, by run.
std::vector<std::string> RunFamilies(const char* utf8) {
    PangoContext* context = gui::CreatePangoContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_from_string("Arial 14px");
    pango_font_description_set_family(desc, gui::kDefaultFontFamilies);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8, -1);
    std::vector<std::string> families;
    for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
        PangoFont* font = static_cast<PangoGlyphItem*>(run->data)->item->analysis.font;
        PangoFontDescription* used = pango_font_describe(font);
        families.push_back(pango_font_description_get_family(used));
        pango_font_description_free(used);
    }
    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    return families;
}

TEST(DcTextTest, ProductFontsDrawLatinAndCjk) {
    ASSERT_TRUE(gui::FontMapHasProductFonts()) << "fonts-dejavu-core and fonts-wqy-microhei are needed";
    EXPECT_EQ(RunFamilies("Skyvault \xE4\xB8\xAD\xE6\x96\x87"),
              (std::vector<std::string>{gui::kLatinFontFamily, gui::kCjkFontFamily}));
    // A family that is not one of the product's still resolves to one of them: no
    // font of the machine takes part.
    PangoFontDescription* other = pango_font_description_from_string("Liberation Serif 14px");
    PangoContext* context = gui::CreatePangoContext();
    PangoFont* font = pango_font_map_load_font(gui::FontMap(), context, other);
    ASSERT_NE(font, nullptr);
    PangoFontDescription* used = pango_font_describe(font);
    std::string family = pango_font_description_get_family(used);
    EXPECT_TRUE(family == gui::kLatinFontFamily || family == gui::kCjkFontFamily) << family;
    pango_font_description_free(used);
    pango_font_description_free(other);
    g_object_unref(font);
    g_object_unref(context);
}

// Where the text cell lands in the rectangle for each placement, and that the ink stays
// in that cell; the return value is the text's bottom from the rectangle's top.
TEST(DcTextTest, DrawTextPlacement) {
    CCanvas canvas(200, 60);
    const gui::RECT box{20, 10, 180, 50};
    const gui::SIZE cell = canvas.Dc().GetTextExtent("Notice");
    ASSERT_GT(cell.cx, 20);
    ASSERT_GT(cell.cy, 10);
    const int center = box.left + (box.Width() - cell.cx) / 2, right = box.right - cell.cx;
    const int middle = box.top + (box.Height() - cell.cy) / 2, bottom = box.bottom - cell.cy;
    struct Row {
        const char* name;
        unsigned format;
        int left, top;  // expected top-left of the text cell
    } rows[] = {
        {"top left", gui::DT_LEFT | gui::DT_TOP, box.left, box.top},
        {"centre", gui::DT_CENTER, center, box.top},
        {"right", gui::DT_RIGHT, right, box.top},
        {"vertical centre", gui::DT_VCENTER | gui::DT_SINGLELINE, box.left, middle},
        {"bottom right", gui::DT_BOTTOM | gui::DT_RIGHT | gui::DT_SINGLELINE, right, bottom},
        {"centred both ways", gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE, center, middle},
        {"vertical centre needs a single line", gui::DT_VCENTER, box.left, box.top},
    };
    for (const Row& row : rows) {
        canvas.Clear();
        gui::RECT rc = box;
        int height = canvas.Dc().DrawText("Notice", &rc, row.format);
        EXPECT_EQ(height, row.top - box.top + cell.cy) << row.name;
        EXPECT_EQ(rc, box) << row.name << ": the rectangle is not changed";
        const gui::RECT expected{row.left, row.top, row.left + cell.cx, row.top + cell.cy};
        const gui::RECT ink = canvas.Ink();
        EXPECT_TRUE(Inside(ink, expected.Inflate(1, 0))) << row.name << ": ink " << Str(ink) << " cell " << Str(expected);
        // The glyphs fill the cell's width up to their side bearings.
        EXPECT_LE(ink.left - expected.left, 2) << row.name;
        EXPECT_LE(expected.right - ink.right, 2) << row.name;
    }
}

TEST(DcTextTest, DrawTextClippingAndLines) {
    const std::string longText = "Skyvault Launcher Notice Page";
    const gui::RECT box{20, 10, 80, 40};
    struct Row {
        const char* name;
        std::string text;
        unsigned format;
        bool inside;   // ink stays inside the rectangle
        int lines;     // lines of ink, by height
    } rows[] = {
        {"clipped by default", longText, gui::DT_LEFT, true, 1},
        {"no clip", longText, gui::DT_NOCLIP, false, 1},
        {"end ellipsis", longText, gui::DT_END_ELLIPSIS | gui::DT_SINGLELINE, true, 1},
        {"line break", "Notice\nPage", gui::DT_LEFT, true, 2},
        {"line break on a single line", "Notice\nPage", gui::DT_SINGLELINE, true, 1},
        {"word break", "Sky vault", gui::DT_WORDBREAK | gui::DT_NOCLIP, true, 2},
    };
    CCanvas canvas(200, 80);
    const int lineHeight = canvas.Dc().GetTextExtent("Notice").cy;
    for (const Row& row : rows) {
        canvas.Clear();
        gui::RECT rc = box;
        canvas.Dc().DrawText(row.text, &rc, row.format);
        const gui::RECT ink = canvas.Ink();
        ASSERT_FALSE(ink.IsEmpty()) << row.name;
        EXPECT_EQ(Inside(ink, box), row.inside) << row.name << ": ink " << Str(ink);
        int lines = (ink.Height() + lineHeight / 2) / lineHeight;
        EXPECT_EQ(std::max(lines, 1), row.lines) << row.name << ": ink " << Str(ink);
    }

    // The ellipsis makes the end visible inside the box: the last ink column differs
    // from the plainly clipped text.
    canvas.Clear();
    gui::RECT rc = box;
    canvas.Dc().DrawText(longText, &rc, gui::DT_SINGLELINE);
    const gui::RECT clipped = canvas.Ink();
    canvas.Clear();
    canvas.Dc().DrawText(longText, &rc, gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS);
    const gui::RECT ellipsis = canvas.Ink();
    EXPECT_EQ(clipped.right, box.right) << "a clipped text runs to the edge";
    EXPECT_LT(ellipsis.right, box.right) << "an ellipsised text ends with the ellipsis";

    // DT_CALCRECT measures without drawing.
    canvas.Clear();
    rc = box;
    int height = canvas.Dc().DrawText(longText, &rc, gui::DT_CALCRECT | gui::DT_SINGLELINE);
    EXPECT_TRUE(canvas.Ink().IsEmpty());
    const gui::SIZE extent = canvas.Dc().GetTextExtent(longText);
    EXPECT_EQ(rc, (gui::RECT{box.left, box.top, box.left + extent.cx, box.top + extent.cy}));
    EXPECT_EQ(height, extent.cy);
}

TEST(DcTextTest, PrefixUnderlinesTheNextCharacter) {
    CCanvas canvas(200, 40);
    auto draw = [&](const std::string& text, unsigned format) {
        canvas.Clear();
        gui::RECT rc{10, 5, 190, 35};
        canvas.Dc().DrawText(text, &rc, format);
        return canvas.Ink();
    };
    const gui::RECT plain = draw("Notice", 0);
    const gui::RECT prefixed = draw("&Notice", 0);
    EXPECT_NEAR(prefixed.left, plain.left, 1) << "the & takes no room";
    EXPECT_GT(prefixed.bottom, plain.bottom) << "underline below the N";
    EXPECT_GT(draw("&Notice", gui::DT_NOPREFIX).right, plain.right) << "the & drawn as text";

    // "&&" is one "&".
    draw("A&&B", 0);
    cairo_surface_t* doubled = cairo_surface_reference(canvas.Surface());
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 40);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, doubled, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    draw("A&B", gui::DT_NOPREFIX);
    EXPECT_TRUE(testing_support::ImagesMatch(canvas.Surface(), copy, 0, "prefix-ampersand"));
    cairo_surface_destroy(copy);
    cairo_surface_destroy(doubled);
}

TEST(DcTextTest, ExtentGrowsWithTheTextAndHoldsItsInk) {
    CCanvas canvas(400, 40);
    gui::CDC& dc = canvas.Dc();
    // Characters of both scripts, added one by one (two bytes each for the CJK ones).
    const std::vector<std::string> characters{"S", "k", "y", " ", "v", "a", "u", "l", "t", " ",
                                              "\xD6\xD0", "\xCE\xC4", "!"};
    const gui::SIZE empty = dc.GetTextExtent("");
    EXPECT_EQ(empty.cx, 0);
    EXPECT_GT(empty.cy, 0);
    std::string text;
    bool cjk = false;
    long previous = 0;
    for (const std::string& c : characters) {
        text += c;
        cjk = cjk || c.size() == 2;
        gui::SIZE size = dc.GetTextExtent(text);
        EXPECT_GT(size.cx, previous) << text;
        // Once CJK glyphs are in, their font's taller line may make the text taller.
        if (cjk)
            EXPECT_GE(size.cy, empty.cy) << text;
        else
            EXPECT_EQ(size.cy, empty.cy) << text;
        previous = size.cx;
    }

    canvas.Clear();
    dc.TextOut(50, 10, text);
    const gui::SIZE size = dc.GetTextExtent(text);
    const gui::RECT ink = canvas.Ink();
    EXPECT_TRUE(Inside(ink, gui::MakeRect(50, 10, size.cx, size.cy).Inflate(1, 0)))
        << Str(ink) << " extent " << size.cx << "x" << size.cy;

    // A larger and a bolder font take more room.
    gui::CFont large, bold;
    large.CreateFont(gui::kDefaultFontFamilies, 20);
    bold.CreateFont(gui::kDefaultFontFamilies, 14, gui::FW_BOLD);
    {
        gui::CScopedSelectObject<gui::CFont> select(dc, &large);
        EXPECT_GT(dc.GetTextExtent(text).cx, size.cx);
        EXPECT_GT(dc.GetTextExtent(text).cy, size.cy);
    }
    {
        gui::CScopedSelectObject<gui::CFont> select(dc, &bold);
        EXPECT_GT(dc.GetTextExtent(text).cx, size.cx);
    }
    EXPECT_EQ(dc.GetTextExtent(text), size) << "the 14-pixel font is back";
}

// Bytes that are not text in the code page draw as replacement characters: as wide
// as U+FFFD laid out by pango, with ink, and nothing stops drawing.
TEST(DcTextTest, BadBytesDrawReplacementCharacters) {
    CCanvas canvas(300, 40);
    gui::CDC& dc = canvas.Dc();

    PangoLayout* layout = pango_layout_new(dc.GetPangoContext());
    pango_layout_set_font_description(layout, dc.GetCurrentFont()->GetDescription());
    pango_layout_set_text(layout, "a\xEF\xBF\xBD" "b", -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    EXPECT_EQ(dc.GetTextExtent("a\xFF" "b"), (gui::SIZE{width, height}));
    EXPECT_GT(dc.GetTextExtent("a\xFF" "b").cx, dc.GetTextExtent("ab").cx);

    for (const std::string& bad : std::vector<std::string>{"\xFF", "\x81 ", "ab\xD6", "\x80\x80\x80"}) {
        canvas.Clear();
        EXPECT_TRUE(dc.TextOut(5, 5, bad));
        EXPECT_FALSE(canvas.Ink().IsEmpty());
        canvas.Clear();
        gui::RECT rc{5, 5, 295, 35};
        EXPECT_GT(dc.DrawText(bad, &rc, gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS), 0);
        EXPECT_FALSE(canvas.Ink().IsEmpty());
    }
    // A text ends at its first NUL byte, as a text from a character buffer does.
    EXPECT_EQ(dc.GetTextExtent(std::string("ab\0\xFF", 4)), dc.GetTextExtent("ab"));
}

// A preferred family that is not installed: the map falls back to the machine's fonts,
// which still have glyphs for the text, and names the family missing; with every family
// installed the exact map sees their files alone.
TEST(DcTextTest, FontMapFallsBackWhenAPreferredFamilyIsMissing) {
    struct Case {
        std::vector<std::string> families;
        bool pinned;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {{gui::kLatinFontFamily, gui::kCjkFontFamily}, true, {}},
        {{gui::kLatinFontFamily, "Orvix Absent Sans"}, false, {"Orvix Absent Sans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.families.back());
        std::vector<std::string> missing;
        bool pinned = !c.pinned;
        PangoFontMap* map = gui::NewFontMap(c.families, true, &missing, &pinned);
        EXPECT_EQ(pinned, c.pinned);
        EXPECT_EQ(missing, c.missing);
        PangoContext* context = pango_font_map_create_context(map);
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* desc =
            pango_font_description_from_string((c.families[0] + "," + c.families[1] + " 14px").c_str());
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, "Skyvault \xE5\xA4\xA9\xE7\xA9\xBA", -1);  // "天空"
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "drawn as boxes";
        pango_font_description_free(desc);
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(map);
    }
}

}  // namespace
