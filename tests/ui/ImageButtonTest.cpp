// Picture buttons: their looks by bitmap id, the look for each pointer event in the
// enabled and the disabled state, and what the parent hears.
#include <map>

#include "tests/platform/KernelFixture.h"
#include "tests/support/ImageCompare.h"
#include "platform/gui/BitmapProvider.h"
#include "ui/ImageButton.h"

using namespace gui;
using namespace kernel_test;

namespace {

// Bitmaps of 30 x 20, each filled with a colour made from its id; ids outside the set
// are missing.
class CColouredBitmaps final : public IBitmapProvider {
public:
    cairo_surface_t* LoadBitmap(unsigned id) override {
        if (!ids.count(id)) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 20);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, (id % 7) / 7.0, (id % 5) / 5.0, (id % 3) / 3.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    }
    std::map<unsigned, bool> ids{{2185, true}, {2186, true}, {2190, true}, {2189, true}, {2188, true}};
};

uint32_t ColourOf(LPARAM handle) {
    cairo_surface_t* s = SurfaceFromHandle(handle);
    if (!s) return 0;
    const uint32_t p = testing_support::PixelAt(s, 5, 5);
    cairo_surface_destroy(s);
    return p;
}

class ImageButtonTest : public KernelTest {
protected:
    void SetUp() override {
        m_previous = SetBitmapProvider(&m_bitmaps);
        ASSERT_TRUE(m_parent.CreateTop(MakeRect(0, 0, 300, 200), WS_POPUP));
        ASSERT_TRUE(m_button.Create("", SS_BITMAP | SS_NOTIFY | WS_VISIBLE, MakeRect(40, 50, 1, 1), &m_parent, 1073));
        m_parent.ShowWindow(SW_SHOW);
        m_backend.PumpAll();
    }
    void TearDown() override { SetBitmapProvider(m_previous); }

    CColouredBitmaps m_bitmaps;
    IBitmapProvider* m_previous = nullptr;
    CProbe m_parent;
    CImageButton m_button;
};

TEST_F(ImageButtonTest, LooksFallBackToTheNormalBitmapForNegativeIds) {
    EXPECT_EQ(m_button.LoadBitmaps(2190, 2186, 2185, 2190, -1), TRUE);
    EXPECT_EQ(ColourOf(m_button.HighlightLook()), ColourOf(m_button.NormalLook()));
    EXPECT_NE(m_button.HighlightLook(), m_button.NormalLook()) << "a look of its own";
    EXPECT_NE(ColourOf(m_button.HotLook()), ColourOf(m_button.NormalLook()));
    EXPECT_TRUE(m_button.IsEnabledState());
    EXPECT_EQ(m_button.GetBitmap(), m_button.NormalLook());
    EXPECT_EQ(m_button.GetWindowRect(), MakeRect(40, 50, 30, 20)) << "sized to its look";

    // A look of its own that does not load fails the call and stays empty; one that
    // falls back does not count.
    CImageButton other;
    ASSERT_TRUE(other.Create("", SS_BITMAP | SS_NOTIFY | WS_VISIBLE, MakeRect(100, 50, 1, 1), &m_parent, 1074));
    EXPECT_EQ(other.LoadBitmaps(2190, 9999, -1, -1, -1), FALSE);
    EXPECT_EQ(other.HotLook(), 0);
    EXPECT_EQ(other.LoadBitmaps(2190, -1, -1, -1, -1), TRUE);
    EXPECT_EQ(other.LoadBitmaps(9999, -1, -1, -1, -1), FALSE);
}

// Enabled: the pressed look is up when the parent's command handler runs (on the press),
// the hot look after the release and on every move; each move tells the parent with
// timer 14. A quick second press is a double click, which the parent gets as such.
TEST_F(ImageButtonTest, EnabledButtonShowsEachLookAndClicksOnThePress) {
    m_button.LoadBitmaps(2188, 2189, 2185, 2186, 2190);
    LPARAM lookAtCommand = 0;
    m_parent.hook = [&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_COMMAND) lookAtCommand = m_button.GetBitmap();
        return std::nullopt;
    };
    m_parent.log.clear();
    m_backend.MoveTo({45, 55});
    EXPECT_EQ(m_button.GetBitmap(), m_button.HotLook());
    ASSERT_EQ(m_parent.Count(WM_TIMER), 1u);
    EXPECT_EQ(m_parent.Of(WM_TIMER)[0].wParam, kPointerOnButtonTimer);
    EXPECT_EQ(m_parent.Of(WM_TIMER)[0].lParam, 0);

    m_backend.Press({45, 55});
    ASSERT_EQ(m_parent.Count(WM_COMMAND), 1u);
    EXPECT_EQ(m_parent.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(1073, STN_CLICKED));
    EXPECT_EQ(lookAtCommand, m_button.PressedLook());
    m_backend.Release({45, 55});
    EXPECT_EQ(m_button.GetBitmap(), m_button.HotLook());
    EXPECT_EQ(m_parent.Count(WM_COMMAND), 1u) << "nothing more on the release";

    m_backend.Advance(100);
    m_backend.Press({46, 56});
    EXPECT_EQ(m_parent.Of(WM_COMMAND).at(1).wParam, MAKEWPARAM(1073, STN_DBLCLK));
    m_backend.Release({46, 56});

    m_button.ShowHighlight();
    EXPECT_EQ(m_button.GetBitmap(), m_button.HighlightLook());
    m_button.ShowNormal();
    EXPECT_EQ(m_button.GetBitmap(), m_button.NormalLook());
}

// Disabled: the look stays the disabled one whatever the pointer does, yet the parent
// still hears timer 14 and the click.
TEST_F(ImageButtonTest, DisabledButtonKeepsItsLookButStillClicks) {
    m_button.LoadBitmaps(2188, 2189, 2185, 2186, 2190);
    m_button.SetEnabled(FALSE);
    EXPECT_EQ(m_button.GetBitmap(), m_button.DisabledLook());
    m_parent.log.clear();
    m_backend.MoveTo({45, 55});
    m_backend.Click({45, 55});
    m_button.ShowHighlight();
    m_button.ShowNormal();
    EXPECT_EQ(m_button.GetBitmap(), m_button.DisabledLook());
    EXPECT_GE(m_parent.Count(WM_TIMER), 1u);
    ASSERT_EQ(m_parent.Count(WM_COMMAND), 1u);
    EXPECT_EQ(m_parent.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(1073, STN_CLICKED));
    m_button.SetEnabled(TRUE);
    EXPECT_EQ(m_button.GetBitmap(), m_button.NormalLook());
}

}  // namespace
