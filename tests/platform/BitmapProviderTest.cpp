// Bitmaps and cursors by id come from the providers the skin library and the
// application register.
#include <gtest/gtest.h>


#include "platform/gui/Bitmap.h"
#include "platform/gui/BitmapProvider.h"
#include "platform/gui/Cursor.h"

namespace {

class CTestBitmaps : public gui::IBitmapProvider {
public:
    cairo_surface_t* LoadBitmap(unsigned id) override {
        ++calls;
        if (id == 2086) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 20);
        if (id == 13) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 5);  // error surface
        return nullptr;
    }
    int calls = 0;
};

class CTestCursors : public gui::ICursorProvider {
public:
    cairo_surface_t* LoadCursorImage(unsigned id, gui::POINT* hotSpot) override {
        if (id != 348) return nullptr;
        *hotSpot = {12, 4};
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    }
};

TEST(BitmapProviderTest, BitmapsById) {
    gui::CBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap(2086)) << "no provider registered";

    CTestBitmaps provider;
    EXPECT_EQ(gui::SetBitmapProvider(&provider), nullptr);
    ASSERT_TRUE(bitmap.LoadBitmap(2086));
    EXPECT_EQ(bitmap.GetSize(), (gui::SIZE{480, 20}));

    gui::CBitmap missing, broken;
    EXPECT_FALSE(missing.LoadBitmap(2087));
    EXPECT_FALSE(broken.LoadBitmap(13)) << "a surface in an error state is refused";
    EXPECT_FALSE(broken.IsCreated());
    EXPECT_EQ(provider.calls, 3);

    gui::CBitmap moved = std::move(bitmap);
    EXPECT_FALSE(bitmap.IsCreated());
    EXPECT_EQ(moved.GetSize(), (gui::SIZE{480, 20}));
    EXPECT_EQ(gui::SetBitmapProvider(nullptr), &provider);
}

TEST(BitmapProviderTest, CursorsById) {
    EXPECT_EQ(gui::LoadCursor(gui::IDC_ARROW).id, gui::IDC_ARROW);
    EXPECT_FALSE(gui::LoadCursor(348)) << "no provider registered";

    CTestCursors provider;
    gui::SetCursorProvider(&provider);
    gui::HCURSOR hand = gui::LoadCursor(348);
    ASSERT_TRUE(hand);
    EXPECT_FALSE(gui::IsBuiltinCursor(hand));
    gui::POINT hot;
    cairo_surface_t* image = gui::GetCursorImage(hand, &hot);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(hot, (gui::POINT{12, 4}));
    cairo_surface_destroy(image);

    EXPECT_FALSE(gui::LoadCursor(349));
    EXPECT_TRUE(gui::IsBuiltinCursor(gui::LoadCursor(gui::IDC_HAND)));
    EXPECT_EQ(gui::GetCursorImage(gui::LoadCursor(gui::IDC_HAND), &hot), nullptr);
    gui::SetCursorProvider(nullptr);
}

}  // namespace
