// The whole main window as the real skin library draws it on a headless kernel, with
// 1, 3 and 8 regions (one named in CP936 Chinese) in each of the three backgrounds:
// PNG files in the build folder to look at, and checks that each shows what it should.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LauncherDlg.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/Snapshot.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"
#include "ui/ProgressDlg.h"
#include "ui/RecordingWebViews.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinHost.h"
#include "ui/SkinLibrary.h"

namespace fs = std::filesystem;
using testing_support::CTempDir;
using testing_support::WriteText;

namespace {

// SERVERID counts from 0 while the sections count from 1, so regions - 1 stores the last region as
// the choice. There are eight names, which limits `regions` to 8.
std::string ServerList(int regions) {
    std::string text = "[common]\nNOTICE=\nRegionNum=" + std::to_string(regions) + "\nSERVERID=" +
                       std::to_string(regions - 1) + "\n";
    // The second name is given as raw CP936 bytes, two to a character, whatever the encoding of
    // this source file.
    const char* names[] = {"Stormwall Keep", "\xcc\xec\xbf\xd5\xd2\xbb\xc7\xf8", "Cloudhaven", "Ember Reach",
                           "Frostgate", "Sunspire", "Tidewatch", "Duskmoor"};
    for (int i = 1; i <= regions; ++i)
        text += "[Region" + std::to_string(i) + "]\nName=" + names[i - 1] + "\nServerIP=10.0.0." + std::to_string(i) +
                "\nServerPort=7000\n";
    return text;
}

class MainWindowSnapshotTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_skin.Load(ORVIX_SKIN_DIR, &m_host, error)) << error;
        // The global only borrows the brush from m_skin, so TearDown clears it before the skin
        // library is destroyed.
        g_pBrush = m_skin.Brush();
        m_previousDir = fs::current_path();
        // The dialog is given no path, so Config.ini is found through the working folder. TearDown
        // goes back before m_dir is destroyed.
        fs::current_path(m_dir.Path());
        fs::create_directories(ORVIX_SHOT_DIR);
    }
    void TearDown() override {
        fs::current_path(m_previousDir);
        g_pBrush = nullptr;
        g_nShownSkinDialogs = 0;
    }

    ui::CSkinHost m_host;
    ui::CSkinLibrary m_skin;
    CTempDir m_dir;
    fs::path m_previousDir;
};

TEST_F(MainWindowSnapshotTest, RegionsInEachBackground) {
    // The stored choices are regions 0, 2 and 7. With three rows on view, 8 regions scroll to
    // region 5 at the top, so the last one is marked in row 0, 2 and 2 respectively.
    for (int regions : {1, 3, 8}) {
        std::vector<cairo_surface_t*> backgrounds;
        for (uint32_t variant = 0; variant < 3; ++variant) {
            // A new backend and kernel for each picture keep windows of one round out of the next.
            // They are declared before the dialog and so outlive it.
            gui::CHeadlessBackend backend({1024, 768});
            gui::CKernel kernel(backend);
            CRecordingWebViews views;
            WriteText(m_dir / "Config.ini", ServerList(regions));
            CUpdateManager manager;
            CProgressDlg progress;
            CLauncherDlg::Services s;
            s.manager = &manager;
            s.progress = &progress;
            s.refreshServerList = [] { return 1; };
            // A fixed tick count of 0, 1 or 2 picks the background, which makes the choice
            // repeatable.
            s.tickCount = [variant] { return variant; };
            CLauncherDlg dlg(s);
            ASSERT_TRUE(dlg.Create());
            // The window has to handle its queued messages before its surface is worth saving.
            backend.PumpAll();
            cairo_surface_t* shot = kernel.Surface(dlg.m_hWnd);
            const std::string name = "main-" + std::to_string(regions) + "-regions-" + std::to_string(variant);
            ASSERT_TRUE(gui::WriteSnapshot(shot, fs::path(ORVIX_SHOT_DIR) / (name + ".png")));
            // Read back from the PNG because the kernel's surface does not outlive this round.
            // These copies belong to the test, which destroys them after comparing each pair.
            backgrounds.push_back(gui::ReadSnapshot(fs::path(ORVIX_SHOT_DIR) / (name + ".png")));
            EXPECT_EQ(cairo_image_surface_get_width(shot), 795);
            // The stored choice, the last region, is the one marked.
            EXPECT_TRUE(dlg.Button(regions == 1 ? IDC_MARKED_0 : IDC_MARKED_2).IsWindowVisible()) << name;
            dlg.DestroyWindow();
            // The counter is global and would otherwise carry over into the next dialog.
            g_nShownSkinDialogs = 0;
        }
        // The three backgrounds differ from one another.
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                EXPECT_GT(testing_support::CompareImages(backgrounds[a], backgrounds[b], 24).overTolerance, 10000)
                    << regions << " regions, backgrounds " << a << " and " << b;
        for (cairo_surface_t* s : backgrounds) cairo_surface_destroy(s);
    }
}

}  // namespace
