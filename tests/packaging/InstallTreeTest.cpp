// `cmake --install` of this build into a DESTDIR tree: exactly the install's files,
// a desktop entry that validates, icons of their sizes, and a starter that finds the
// launcher and skin library where the install put them.
#include <cairo.h>
#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/packaging/InstalledFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CRunResult;
using testing_support::ReadText;
using testing_support::RunProgram;

class InstallTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testing_support::CTempDir;
        s_install = RunProgram({ORVIX_CMAKE, "--install", ORVIX_BUILD_DIR, "--prefix", "/usr"},
                               {"DESTDIR=" + s_dir->Path()});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_install.m_nCode, 0) << s_install.m_strErr; }

    static std::string Usr(const std::string& path) { return *s_dir / "usr/" + path; }

    static testing_support::CTempDir* s_dir;
    static CRunResult s_install;
};
testing_support::CTempDir* InstallTree::s_dir = nullptr;
CRunResult InstallTree::s_install;

TEST_F(InstallTree, HoldsTheInstallsFilesAndNothingElse) {
    // Nothing lands outside the prefix, and no build or test program comes along.
    EXPECT_EQ(packaging_test::FilesBelow(s_dir->Path()).size(),
              packaging_test::ExpectedInstalledFiles().size());
    EXPECT_EQ(packaging_test::FilesBelow(Usr("")), packaging_test::ExpectedInstalledFiles());
    struct stat st {};
    ASSERT_EQ(stat(Usr("bin/orvix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0755, 0755u);
}

TEST_F(InstallTree, DesktopEntryStartsTheStarterAndOffersTheRepair) {
    const std::string entry = Usr("share/applications/orvix.desktop");
    CRunResult valid = RunProgram({ORVIX_DESKTOP_FILE_VALIDATE, entry});
    EXPECT_EQ(valid.m_nCode, 0) << "desktop-file-validate (scripts/deps installs it): "
                                << valid.m_strOut << valid.m_strErr;
    EXPECT_EQ(valid.m_strOut + valid.m_strErr, "");
    const std::string text = ReadText(entry);
    for (const char* line :
         {"\nName=Skyvault\n", "\nExec=orvix\n", "\nIcon=orvix\n", "\nCategories=Game;\n",
          "\nActions=repair;\n",
          "\n[Desktop Action repair]\nName=Check and repair the installation\n"
          "Exec=orvix --repair\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(InstallTree, IconsAreTheEmblemAtEachSize) {
    for (int size : packaging_test::kIconSizes) {
        SCOPED_TRACE(size);
        const std::string s = std::to_string(size);
        cairo_surface_t* png = cairo_image_surface_create_from_png(
            Usr("share/icons/hicolor/" + s + "x" + s + "/apps/orvix.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), size);
        EXPECT_EQ(cairo_image_surface_get_height(png), size);
        // A round emblem: opaque in the middle, clear in the corners.
        auto alpha = [&](int x, int y) {
            const unsigned char* row =
                cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
            return reinterpret_cast<const uint32_t*>(row)[x] >> 24;
        };
        EXPECT_EQ(alpha(size / 2, size / 2), 255u);
        EXPECT_EQ(alpha(0, 0), 0u);
        EXPECT_EQ(alpha(size - 1, size - 1), 0u);
        cairo_surface_destroy(png);
    }
}

TEST_F(InstallTree, InstalledStarterFindsTheInstalledFiles) {
    // A launcher already in the game folder (a stand-in) is the one started; the skin
    // library comes from the tree.
    testing_support::CTempDir home;
    const std::string game = home / "Games/Skyvault";
    std::filesystem::create_directories(game);
    testing_support::WriteText(game + "/Orvix.exe", "#!/bin/sh\npwd > started.txt\n");
    chmod((game + "/Orvix.exe").c_str(), 0755);
    CRunResult run = RunProgram({Usr("bin/orvix")}, {"ORVIX_GAME_DIR", "HOME=" + home.Path()});
    EXPECT_EQ(run.m_nCode, 0) << run.m_strErr;
    EXPECT_EQ(ReadText(game + "/started.txt"), game + "\n");
    EXPECT_EQ(ReadText(game + "/Interface.dll"), ReadText(Usr("lib/orvix/Interface.dll")));
}

}  // namespace
