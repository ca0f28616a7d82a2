// The loader: the built library loads and its brush serves bitmaps until it is
// unloaded; a missing file, a library without the factory and one of another interface
// version each fail with a message naming the file.
#include <gtest/gtest.h>

#include "platform/gui/BitmapProvider.h"
#include "ui/SkinHost.h"
#include "ui/SkinIds.h"
#include "ui/SkinLibrary.h"

namespace {

TEST(SkinLibrary, LoadsTheBuiltLibraryAndUnloadsItsBrushFirst) {
    ui::CSkinHost host;
    ui::CSkinLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(ORVIX_SKIN_DIR, &host, error)) << error;
    ASSERT_NE(library.Brush(), nullptr);

    cairo_surface_t* strip = gui::LoadBitmap(skin_ids::kCaptionButtons);
    ASSERT_NE(strip, nullptr) << "the brush registers its bitmaps with the host";
    cairo_surface_destroy(strip);

    library.Unload();
    EXPECT_EQ(library.Brush(), nullptr);
    EXPECT_EQ(gui::LoadBitmap(skin_ids::kCaptionButtons), nullptr) << "the destroyed brush is still registered";
}

struct BadLibrary {
    const char* name;
    std::string folder;
    std::string reason;  // a part of the message
};

TEST(SkinLibrary, RefusesWhatItCannotUseWithTheFileNamed) {
    const std::string bad = ORVIX_BAD_SKINS_DIR;
    const std::string needed = "has interface version 999; this launcher needs version " +
                               std::to_string(kSkinInterfaceVersion);
    const BadLibrary cases[] = {
        {"missing file", bad + "/nothing-here", "Cannot load the skin library"},
        {"no factory", bad + "/no_factory", "has no CreateMyBrush function"},
        {"wrong version", bad + "/wrong_version/", needed.c_str()},
    };
    for (const BadLibrary& c : cases) {
        SCOPED_TRACE(c.name);
        ui::CSkinHost host;
        ui::CSkinLibrary library;
        std::string error;
        // A library that loaded before is gone after a failed load.
        ASSERT_TRUE(library.Load(ORVIX_SKIN_DIR, &host, error)) << error;
        EXPECT_FALSE(library.Load(c.folder, &host, error));
        EXPECT_EQ(library.Brush(), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::string file = c.folder;
        if (file.back() != '/') file += '/';
        file += "Interface.dll";
        EXPECT_NE(error.find(file), std::string::npos) << error;
        EXPECT_EQ(gui::LoadBitmap(skin_ids::kCaptionButtons), nullptr);
    }
}

}  // namespace
