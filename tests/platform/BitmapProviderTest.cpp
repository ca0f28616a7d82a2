// Bitmaps and cursors by id come from the providers the skin library and the
// application register.
#include <gtest/gtest.h>


#include "platform/gui/Bitmap.h"
#include "platform/gui/BitmapImageProvider.h"
#include "platform/gui/BitmapProvider.h"
#include "platform/gui/Cursor.h"
#include "tests/support/ImageCompare.h"

namespace {

// Counts the loads that reach it, so the test can tell a refused load from one that never got to a
// provider. Ids other than 2086 and 13 give null, meaning there is no such bitmap.
class CTestBitmaps : public gui::IBitmapProvider {
public:
    cairo_surface_t* LoadBitmap(unsigned id) override {
        ++calls;
        if (id == 2086) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 20);
        // For a negative width cairo returns a surface with an error status, not null, so a check
        // for null alone would let it through.
        if (id == 13) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 5);  // error surface
        return nullptr;
    }
    int calls = 0;
};

class CTestCursors : public gui::ICursorProvider {
public:
    cairo_surface_t* LoadCursorImage(gui::LPARAM id, gui::POINT* hotSpot) override {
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
    // The loads of 2086, 2087 and 13; the first attempt came before the registration and is not
    // counted.
    EXPECT_EQ(provider.calls, 3);

    gui::CBitmap moved = std::move(bitmap);
    EXPECT_FALSE(bitmap.IsCreated());
    EXPECT_EQ(moved.GetSize(), (gui::SIZE{480, 20}));
    // The provider is a local object, so it is unregistered before it goes out of scope. The
    // setter returns the provider it replaces.
    EXPECT_EQ(gui::SetBitmapProvider(nullptr), &provider);
}

// A static control holds a bitmap's handle: it names the bitmap while it lives and
// nothing after it was deleted.
TEST(BitmapProviderTest, HandlesOfStaticPictures) {
    gui::CBitmapImageProvider images;
    gui::CBitmap bitmap;
    EXPECT_EQ(bitmap.GetSafeHandle(), 0);
    ASSERT_TRUE(bitmap.CreateBitmap(30, 12));
    const gui::LPARAM handle = bitmap.GetSafeHandle();
    ASSERT_NE(handle, 0);
    gui::SIZE size;
    ASSERT_TRUE(images.ImageSize(handle, size));
    EXPECT_EQ(size, (gui::SIZE{30, 12}));

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 20);
    cairo_t* cr = cairo_create(target);
    images.DrawImage(cr, handle, {5, 4});
    cairo_surface_flush(target);
    // Drawn at (5, 4), the 30 x 12 bitmap covers columns 5 to 34, so the next two checks look one
    // column past its right edge and one before its left.
    EXPECT_EQ(testing_support::PixelAt(target, 5, 4), 0xFF000000u) << "the black bitmap, opaque";
    EXPECT_EQ(testing_support::PixelAt(target, 35, 4), 0u);
    EXPECT_EQ(testing_support::PixelAt(target, 4, 4), 0u);

    gui::CBitmap moved = std::move(bitmap);
    EXPECT_EQ(moved.GetSafeHandle(), handle) << "the handle goes with the bitmap";
    moved.DeleteObject();
    EXPECT_FALSE(images.ImageSize(handle, size));
    images.DrawImage(cr, handle, {40, 4});  // draws nothing
    cairo_surface_flush(target);
    EXPECT_EQ(testing_support::PixelAt(target, 40, 4), 0u);

    ASSERT_TRUE(moved.CreateBitmap(4, 4));
    // A control that still holds the old handle must not start showing an unrelated bitmap created
    // later.
    EXPECT_NE(moved.GetSafeHandle(), handle) << "handles are not reused";
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}

TEST(BitmapProviderTest, CursorsById) {
    constexpr gui::LPARAM kArrow = 32512, kHand = 32649, kLauncherHand = 348;
    // A cursor that can be loaded is named by its own id; 0 means it was not found.
    EXPECT_EQ(gui::LoadCursor(kArrow), kArrow);
    EXPECT_EQ(gui::LoadCursor(kLauncherHand), 0) << "no provider registered";

    CTestCursors provider;
    gui::SetCursorProvider(&provider);
    EXPECT_EQ(gui::LoadCursor(kLauncherHand), kLauncherHand);
    EXPECT_FALSE(gui::IsBuiltinCursor(kLauncherHand));
    gui::POINT hot;
    cairo_surface_t* image = gui::GetCursorImage(kLauncherHand, &hot);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(hot, (gui::POINT{12, 4}));
    // The surface made by the provider is passed on to the caller, who releases it.
    cairo_surface_destroy(image);

    EXPECT_EQ(gui::LoadCursor(349), 0);
    EXPECT_TRUE(gui::IsBuiltinCursor(kHand));
    // Null here is no failure: a built-in cursor loads by id but has no image to hand out.
    EXPECT_EQ(gui::GetCursorImage(kHand, &hot), nullptr) << "backends draw the built-in ones";
    gui::SetCursorProvider(nullptr);
}

}  // namespace
