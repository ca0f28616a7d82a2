// Every bitmap of the id table comes from the built library at the table's size, at any
// device scale; the looks of each picture button and the states of each caption-button
// group are told apart at a glance; the caption cells are opaque, since the dialog copies
// them over its caption as they are.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/ImageCompare.h"
#include "tests/ui/SkinFixture.h"
#include "ui/SkinIds.h"

namespace skin_test {
namespace {

using skin_ids::kBitmaps;

// Most pixels of a look differ from a same-sized blank, and from another look by this much.
constexpr double kVisiblyDifferent = 0.08;

cairo_surface_t* Load(unsigned id) {
    gui::CBitmap bitmap;
    if (!bitmap.LoadBitmap(id)) return nullptr;
    return cairo_surface_reference(bitmap.GetSurface());
}

TEST_F(SkinTest, EveryTableIdLoadsAtItsSize) {
    for (double scale : {1.0, 2.0}) {
        m_host.SetDeviceScale(scale);
        for (const skin_ids::SkinBitmap& entry : kBitmaps) {
            SCOPED_TRACE(std::string(entry.name) + " at scale " + std::to_string(scale));
            gui::CBitmap bitmap;
            ASSERT_TRUE(bitmap.LoadBitmap(entry.id));
            EXPECT_EQ(bitmap.GetSize(), (gui::SIZE{entry.width, entry.height}));
            cairo_surface_t* s = bitmap.GetSurface();
            EXPECT_EQ(cairo_image_surface_get_width(s), static_cast<int>(entry.width * scale));
            EXPECT_EQ(cairo_image_surface_get_height(s), static_cast<int>(entry.height * scale));
            // Something is drawn: not a blank surface.
            cairo_surface_t* blank = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                                cairo_image_surface_get_height(s));
            EXPECT_GT(ChangedShare(s, blank), 0.2);
            cairo_surface_destroy(blank);
        }
    }
}

TEST_F(SkinTest, IdsOutsideTheTableLoadNothing) {
    for (unsigned id : {0u, 9u, 2179u, 2180u, 2194u, 0xFFFFFFFFu}) {
        gui::CBitmap bitmap;
        EXPECT_FALSE(bitmap.LoadBitmap(id)) << id;
    }
}

TEST_F(SkinTest, EachButtonsDistinctLooksDifferVisibly) {
    for (const skin_ids::ButtonLooks* button : skin_ids::kButtons) {
        const std::set<int> ids{button->normal, button->hot, button->pressed, button->disabled, button->highlight};
        for (int a : ids)
            for (int b : ids) {
                if (a >= b) continue;
                SCOPED_TRACE(std::string(button->name) + ": " + std::to_string(a) + " against " + std::to_string(b));
                cairo_surface_t* sa = Load(a);
                cairo_surface_t* sb = Load(b);
                ASSERT_TRUE(sa && sb);
                EXPECT_GT(ChangedShare(sa, sb), kVisiblyDifferent);
                cairo_surface_destroy(sa);
                cairo_surface_destroy(sb);
            }
    }
    // The two looks of one place: marked and unmarked, and each indicator on and off.
    const std::pair<unsigned, unsigned> pairs[] = {{skin_ids::kRowMarked, skin_ids::kRowUnmarked},
                                                   {skin_ids::kUpOn, skin_ids::kUpOff},
                                                   {skin_ids::kDownOn, skin_ids::kDownOff}};
    for (auto [a, b] : pairs) {
        cairo_surface_t* sa = Load(a);
        cairo_surface_t* sb = Load(b);
        ASSERT_TRUE(sa && sb);
        EXPECT_GT(ChangedShare(sa, sb), kVisiblyDifferent) << a << " against " << b;
        cairo_surface_destroy(sa);
        cairo_surface_destroy(sb);
    }
}

TEST_F(SkinTest, CaptionCellsAreOpaqueAndEachGroupsStatesDiffer) {
    cairo_surface_t* strip = Load(skin_ids::kCaptionButtons);
    ASSERT_NE(strip, nullptr);
    const int cell = skin_ids::kCaptionCell;
    for (int x = 0; x < cairo_image_surface_get_width(strip); ++x)
        for (int y = 0; y < cell; ++y)
            ASSERT_EQ(testing_support::PixelAt(strip, x, y) >> 24, 0xFFu) << "a hole at " << x << ", " << y;
    const char* states[] = {"normal", "pressed", "hot", "disabled"};
    for (int group = 0; group < skin_ids::kCaptionGroups; ++group)
        for (int a = 0; a < skin_ids::kCaptionStates; ++a)
            for (int b = a + 1; b < skin_ids::kCaptionStates; ++b) {
                cairo_surface_t* ca = Crop(strip, (a + 4 * group) * cell, 0, cell, cell);
                cairo_surface_t* cb = Crop(strip, (b + 4 * group) * cell, 0, cell, cell);
                EXPECT_GT(ChangedShare(ca, cb), kVisiblyDifferent)
                    << "group " << group << ": " << states[a] << " against " << states[b];
                cairo_surface_destroy(ca);
                cairo_surface_destroy(cb);
            }
    cairo_surface_destroy(strip);
}

}  // namespace
}  // namespace skin_test
