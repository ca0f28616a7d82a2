// The brush's drawing into memory contexts, as the main window and the progress dialog
// paint: the region rows (Chinese names, bytes that are no text, records that lie), the
// fixed buttons with the launcher's reversed areas, the main pictures, the progress face
// and the default font.
#include <gtest/gtest.h>

#include "tests/support/ImageCompare.h"
#include "tests/ui/SkinFixture.h"
#include "tests/ui/SkinRecords.h"
#include "ui/SkinIds.h"

// After the kernel's headers, whose TRUE and FALSE glib would turn into macros.
#include <glib.h>

namespace skin_test {
namespace {

using testing_support::InkBounds;

// The tests let the loaded brush paint on black canvases in memory and judge the result by its
// pixels, where whatever is not black counts as ink. CRecords supplies the regions and CCanvas the
// context: the brush draws through Skin(), and InkBounds, InkIn and DiffBounds then read
// Surface(). Where a drawing has to stay is checked with Inside, which accepts an empty rectangle,
// so a test that also expects something to show asks for that separately. Crops and the surfaces
// kept past their canvas are cairo references that the test releases itself.
constexpr int kW = skin_ids::kMainWidth, kH = skin_ids::kMainHeight;
// Three rows 18 pixels high and 20 apart: 167 to 185, 187 to 205 and 207 to 225. They match the
// rcRow that CRecords gives its first three records, so the two have to change together.
const gui::RECT kRows{575, 167, 725, 225};

// Nothing at all lies inside anything.
bool Inside(const gui::RECT& inner, const gui::RECT& outer) {
    // An empty result such as {0, 0, 0, 0} would fail the comparison below against kRows, whose
    // left edge is 575.
    if (inner.IsEmpty()) return true;
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The bounds returned count from the corner of `area`, not of the image: good for emptiness and
// size, but not for Inside with a rectangle of the canvas.
gui::RECT InkIn(cairo_surface_t* image, const gui::RECT& area) {
    cairo_surface_t* part = Crop(image, area.left, area.top, area.Width(), area.Height());
    const gui::RECT r = InkBounds(part, 0x000000);
    cairo_surface_destroy(part);
    return r;
}

// The bounds of the pixels that differ between two same-sized images.
gui::RECT DiffBounds(cairo_surface_t* a, cairo_surface_t* b) {
    // Cairo may hold drawing back; the pixels are sure to be in memory only after a flush.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    // Starts empty and grows pixel by pixel. The row checks rely on Union leaving an empty operand
    // out, or the bounds would stretch to (0, 0).
    gui::RECT r{};
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride, which may be more than width times 4. Whole 32-bit pixels
        // are compared, so a difference of one in a channel already counts, unlike in ChangedShare
        // with its tolerance.
        const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                           y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                           y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x)
            if (ra[x] != rb[x]) r = gui::Union(r, gui::MakeRect(x, y, 1, 1));
    }
    return r;
}

// Counts what pango complains about: text it refused or could not lay out.
class CPangoWarnings {
public:
    // The handler keeps the address of m_count, so the object has to stay where it is until its
    // destructor removes the handler. Create it before the drawing it is to watch; earlier
    // complaints are not counted.
    CPangoWarnings() {
        m_id = g_log_set_handler("Pango", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                 &CPangoWarnings::Count, &m_count);
    }
    ~CPangoWarnings() { g_log_remove_handler("Pango", m_id); }
    int Get() const { return m_count; }

private:
    static void Count(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }
    int m_count = 0;
    guint m_id = 0;
};

// The third name holds bytes that are not CP936. It still has to show something, and without pango
// being handed text it rejects, which is what the count of 0 at the end checks.
TEST_F(SkinTest, DrawServerDrawsEachVisibleRowInItsRectangleOnly) {
    CPangoWarnings warnings;
    CRecords records({"Azure Reach", kChineseName, kInvalidName});
    CCanvas canvas(kW, kH);
    // The last three arguments are the hovered row, the pressed region and the first region shown;
    // -1 stands for none.
    m_brush->DrawServer(canvas.Skin(), records.Servers(), -1, -1, 0);
    const gui::RECT ink = InkBounds(canvas.Surface(), 0x000000);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_TRUE(Inside(ink, kRows)) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
    for (int row = 0; row < 3; ++row) {
        const gui::RECT r{575, 167 + 20 * row, 725, 185 + 20 * row};
        const gui::RECT rowInk = InkIn(canvas.Surface(), r);
        EXPECT_GT(rowInk.Width(), 30) << "row " << row << " shows no name";
    }
    EXPECT_EQ(warnings.Get(), 0) << "pango was given text it refused";
}

// Each canvas differs from the plain one by one argument, so the differing pixels are the mark
// itself. Row 1 starts at 167 + 20 = 187, row 2 at 207.
TEST_F(SkinTest, DrawServerMarksTheHoveredRowAndThePressedRegionInTheirRowsOnly) {
    CRecords records({"Azure Reach", kChineseName, "Stormwall"});
    CCanvas plain(kW, kH), hovered(kW, kH), pressed(kW, kH);
    m_brush->DrawServer(plain.Skin(), records.Servers(), -1, -1, 0);
    m_brush->DrawServer(hovered.Skin(), records.Servers(), 1, -1, 0);
    m_brush->DrawServer(pressed.Skin(), records.Servers(), -1, 2, 0);
    const struct {
        const char* name;
        CCanvas& canvas;
        gui::RECT row;
    } cases[] = {{"hovered row 1", hovered, {575, 187, 725, 205}}, {"pressed region 2", pressed, {575, 207, 725, 225}}};
    for (const auto& c : cases) {
        const gui::RECT diff = DiffBounds(plain.Surface(), c.canvas.Surface());
        EXPECT_FALSE(diff.IsEmpty()) << c.name;
        EXPECT_TRUE(Inside(diff, c.row)) << c.name;
        cairo_surface_t* a = Crop(plain.Surface(), c.row.left, c.row.top, c.row.Width(), c.row.Height());
        cairo_surface_t* b = Crop(c.canvas.Surface(), c.row.left, c.row.top, c.row.Width(), c.row.Height());
        // A row has 150 x 18 = 2700 pixels, so more than 810 have to differ by over 24 in some
        // channel. A faint tint would pass the checks above but not this one.
        EXPECT_GT(ChangedShare(a, b), 0.3) << c.name << " is hard to see";
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
}

// A name too long for its row ends in "…" at the row's text edge: the cut end shows the
// low dots, not the upper half of a letter cut off.
TEST_F(SkinTest, DrawServerEndsANameTooLongForItsRowWithAnEllipsis) {
    // The record's name field holds what fits of the 80 letters, with a NUL at its end.
    CRecords records({std::string(80, 'W')});
    records.owned[0]->isp[0] = '\0';  // the name gets the row up to 5 pixels off its right edge
    CCanvas canvas(kW, kH);
    m_brush->DrawServer(canvas.Skin(), records.Servers(), -1, -1, 0);
    // The row's 18 pixels are split at 176, halfway down. Letters reach into the upper half, the
    // dots of an ellipsis only into the lower, so at the right end the upper part has to be empty
    // and the lower one not.
    EXPECT_FALSE(InkIn(canvas.Surface(), {581, 167, 690, 176}).IsEmpty()) << "no letters";
    EXPECT_TRUE(InkIn(canvas.Surface(), {708, 167, 725, 176}).IsEmpty()) << "cut mid-letter";
    EXPECT_FALSE(InkIn(canvas.Surface(), {708, 176, 725, 185}).IsEmpty()) << "no ellipsis";
}

// The focus frame lies around its rectangle, at most 3 pixels off it, and leaves what it
// frames (the list's rows, the Start button) alone.
TEST_F(SkinTest, DrawFocusFramesItsRectangleFromOutside) {
    const gui::RECT framed{552, 165, 728, 228};
    CCanvas canvas(kW, kH);
    m_brush->DrawFocus(canvas.Skin(), RECT{framed.left, framed.top, framed.right, framed.bottom});
    const gui::RECT ink = InkBounds(canvas.Surface(), 0x000000);
    // Equality, not Inside: the ink has to reach exactly 3 pixels out on each side, here {549,
    // 162, 731, 231}.
    EXPECT_EQ(ink, (gui::RECT{framed.left - 3, framed.top - 3, framed.right + 3, framed.bottom + 3}));
    EXPECT_TRUE(InkIn(canvas.Surface(), {framed.left + 1, framed.top + 1, framed.right - 1, framed.bottom - 1})
                    .IsEmpty());
    CCanvas empty(kW, kH);
    // Left and right are both 10, so there is nothing to frame and no stray line may appear.
    m_brush->DrawFocus(empty.Skin(), RECT{10, 10, 10, 40});
    EXPECT_TRUE(InkBounds(empty.Surface(), 0x000000).IsEmpty());
}

// The hovered index counts rows on screen, the pressed one counts regions. With two regions
// scrolled off, row 1 stays 1 while region 3 becomes 3 - 2 = 1, so both calls have to give the
// same picture.
TEST_F(SkinTest, DrawServerShowsTheScrolledRegionsInTheFirstRecordsRows) {
    CRecords five({"Region A", "Region B", "Region C", kChineseName, "Region E"});
    CRecords shown({"Region C", kChineseName, "Region E"});
    CCanvas scrolled(kW, kH), expected(kW, kH);
    m_brush->DrawServer(scrolled.Skin(), five.Servers(), 1, 3, 2);
    m_brush->DrawServer(expected.Skin(), shown.Servers(), 1, 1, 0);
    EXPECT_TRUE(testing_support::ImagesMatch(scrolled.Surface(), expected.Surface(), 0, "scrolled-rows"));
}

// Reaching the end of each case is half of the test; the other half is that no ink leaves the
// rows. An empty canvas passes too, since the cases do not say what should show.
TEST_F(SkinTest, DrawServerSurvivesRecordsThatLie) {
    struct Case {
        const char* name;
        int count;
        int first;
        bool nullFirst;
        bool unterminated;
    };
    // With 40 records claimed and region 6 first, the three rows ask for slots 6, 7 and 8, and
    // there are only eight slots, 0 to 7.
    const Case cases[] = {
        {"no records", 0, 0, true, false},        {"count beyond the slots", 40, 6, false, false},
        {"negative first region", 3, -5, false, false}, {"first region past the end", 3, 7, false, false},
        {"name without its NUL", 2, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecords records({"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"}, c.count);
        // Both fields are filled to their last byte, so a reader that looks for the NUL would run
        // on past the field.
        if (c.unterminated) std::memset(records.owned[0]->name, 'A', sizeof records.owned[0]->name);
        if (c.unterminated) std::memset(records.owned[0]->isp, 'B', sizeof records.owned[0]->isp);
        // Only the pointer handed to the brush is cleared; `owned` still frees the record.
        if (c.nullFirst) records.slots[0] = nullptr;
        CCanvas canvas(kW, kH);
        m_brush->DrawServer(canvas.Skin(), records.Servers(), 0, 0, c.first);
        EXPECT_TRUE(Inside(InkBounds(canvas.Surface(), 0x000000), kRows));
    }
    CCanvas canvas(kW, kH);
    m_brush->DrawServer(canvas.Skin(), nullptr, 0, 0, 0);
    EXPECT_TRUE(InkBounds(canvas.Surface(), 0x000000).IsEmpty());
}

TEST_F(SkinTest, DrawMainBtnsDrawsOnlyItsValidAreas) {
    // Areas 0 and 1 as the launcher sets them, left of their right edge; 2 to 5 as the
    // picture gives them.
    RECT launcher[6] = {{655, 170, 570, 185}, {655, 190, 570, 205}};
    {
        // Only the four areas that DrawMainPic writes from launcher[2] on are wanted here; the
        // picture itself is thrown away.
        CCanvas scratch(kW, kH);
        m_brush->DrawMainPic(scratch.Skin(), &launcher[2], kW, kH, 0);
    }
    RECT reversed[6];
    for (int i = 0; i < 6; ++i) reversed[i] = RECT{100 + 30 * i, 300, 80 + 30 * i, 320};
    // Area 0 is to be drawn in the compact window, area 1 at 700 to 720 is not, and the other four
    // are empty. The canvas keeps the full width, so a button drawn too far right would show.
    RECT compact[6] = {{20, 20, 40, 40}, {700, 20, 720, 40}};

    struct Case {
        const char* name;
        RECT* areas;
        int wide;
        std::vector<int> drawn;  // the areas that must show a button
    };
    const Case cases[] = {
        {"the launcher's areas", launcher, 1, {2, 3, 4, 5}},
        {"every area reversed", reversed, 1, {}},
        {"the launcher's areas, compact window", launcher, 0, {}},
        {"compact window, one area within it", compact, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanvas canvas(kW, kH);
        m_brush->DrawMainBtns(canvas.Skin(), c.areas, -1, c.wide);
        gui::RECT allowed{};
        for (int i : c.drawn) {
            const gui::RECT a{c.areas[i].left, c.areas[i].top, c.areas[i].right, c.areas[i].bottom};
            EXPECT_FALSE(InkIn(canvas.Surface(), a).IsEmpty()) << "area " << i << " is empty";
            allowed = gui::Union(allowed, a);
        }
        const gui::RECT ink = InkBounds(canvas.Surface(), 0x000000);
        if (c.drawn.empty())
            EXPECT_TRUE(ink.IsEmpty());
        else
            EXPECT_TRUE(Inside(ink, allowed));
    }
    // The hovered one lights up.
    CCanvas plain(kW, kH), hot(kW, kH);
    m_brush->DrawMainBtns(plain.Skin(), launcher, -1, 1);
    // The hovered index counts over all six areas, so 3 is the second one that DrawMainPic gave.
    m_brush->DrawMainBtns(hot.Skin(), launcher, 3, 1);
    const gui::RECT diff = DiffBounds(plain.Surface(), hot.Surface());
    EXPECT_TRUE(Inside(diff, {launcher[3].left, launcher[3].top, launcher[3].right, launcher[3].bottom}));
    EXPECT_FALSE(diff.IsEmpty());
}

TEST_F(SkinTest, DrawMainPicPaintsItsVariantsPictureAndGivesTheButtonAreas) {
    cairo_surface_t* painted[3];
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        RECT areas[4] = {};
        CCanvas canvas(kW, kH), expected(kW, kH);
        m_brush->DrawMainPic(canvas.Skin(), areas, kW, kH, variant);
        for (const RECT& a : areas) {
            const gui::RECT r{a.left, a.top, a.right, a.bottom};
            EXPECT_FALSE(r.IsEmpty());
            EXPECT_TRUE(Inside(r, {0, 0, kW, kH}));
            EXPECT_TRUE(gui::Intersect(r, kRows).IsEmpty()) << "a button over the region rows";
        }
        gui::CBitmap picture;
        ASSERT_TRUE(picture.LoadBitmap(skin_ids::kMainPicture[variant]));
        cairo_t* cr = expected.Dc().GetCairo();
        cairo_set_source_surface(cr, picture.GetSurface(), 0, 0);
        cairo_paint(cr);
        EXPECT_TRUE(testing_support::ImagesMatch(canvas.Surface(), expected.Surface(), 0, "main-picture"));
        // The extra reference keeps the pixels alive after the canvas goes at the end of this
        // round, for the comparisons between variants below.
        painted[variant] = cairo_surface_reference(canvas.Surface());
    }
    EXPECT_GT(ChangedShare(painted[0], painted[1]), 0.2);
    EXPECT_GT(ChangedShare(painted[1], painted[2]), 0.2);
    EXPECT_GT(ChangedShare(painted[0], painted[2]), 0.2);
    // A variant out of range draws the first picture.
    CCanvas outOfRange(kW, kH);
    // Also shows that the areas may be null when only the picture is wanted.
    m_brush->DrawMainPic(outOfRange.Skin(), nullptr, kW, kH, 7);
    EXPECT_EQ(ChangedShare(outOfRange.Surface(), painted[0], 0), 0);
    for (cairo_surface_t* s : painted) cairo_surface_destroy(s);
}

// The percentages 0, 50 and 100 are compared with each other to find which pixels move; -3 and 150
// have to give the same faces as 0 and 100.
TEST_F(SkinTest, DrawProgressBarPaintsTheWholeFaceAndMovesOnlyTheBar) {
    CPangoWarnings warnings;
    constexpr int w = 360, h = 200;
    const RECT bar{6, 5, 346, 19};
    std::string status = std::string("Downloading ") + kChineseName + " " + kInvalidName;
    cairo_surface_t* faces[5];
    const int percents[5] = {0, 50, 100, -3, 150};
    for (int i = 0; i < 5; ++i) {
        // Magenta shows up what the brush misses. Of 360 x 200 = 72000 pixels, fewer than 72 may
        // keep it.
        CCanvas canvas(w, h, 0xFF00FF);
        m_brush->DrawProgressBar(canvas.Skin(), bar, percents[i], status, 0);
        EXPECT_GT(ChangedShare(canvas.Surface(), CCanvas(w, h, 0xFF00FF).Surface(), 0), 0.999)
            << "some of the face is left unpainted at " << percents[i];
        faces[i] = cairo_surface_reference(canvas.Surface());
    }
    // The bar runs from 6 to 346, so its middle is at 176. The first half's change has to end
    // before 223 and the second's to start after 136, which leaves room for the bar's own drawing.
    // A height of 20 or more would mean that something besides the 14-pixel bar had changed.
    const gui::RECT firstHalf = DiffBounds(faces[0], faces[1]);
    const gui::RECT secondHalf = DiffBounds(faces[1], faces[2]);
    EXPECT_LT(firstHalf.Height(), 20) << "more than the bar changed";
    EXPECT_LT(secondHalf.Height(), 20) << "more than the bar changed";
    EXPECT_LT(firstHalf.left, 30);
    EXPECT_LT(firstHalf.right, w * 0.62);
    EXPECT_GT(secondHalf.left, w * 0.38);
    EXPECT_GT(secondHalf.right, w * 0.9);
    EXPECT_EQ(ChangedShare(faces[3], faces[0], 0), 0) << "below 0 is 0";
    EXPECT_EQ(ChangedShare(faces[4], faces[2], 0), 0) << "above 100 is 100";
    for (cairo_surface_t* s : faces) cairo_surface_destroy(s);
    EXPECT_EQ(warnings.Get(), 0);
}

TEST_F(SkinTest, SetDefaultFontSelectsTheSkinsFont) {
    CCanvas canvas(40, 40);
    m_brush->SetDefaultFont(canvas.Skin());
    gui::CFont* font = canvas.Dc().GetCurrentFont();
    // The stock font would mean that nothing was selected.
    ASSERT_NE(font, gui::CFont::GetStockFont());
    EXPECT_EQ(font->GetHeight(), 12);
    // Measured with the font just selected: the four Chinese characters need real width, not just
    // a few pixels.
    EXPECT_GT(canvas.Dc().GetTextExtent(kChineseName).cx, 30);
}

}  // namespace
}  // namespace skin_test
