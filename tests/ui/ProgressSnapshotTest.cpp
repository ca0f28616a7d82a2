// The whole progress dialog as the player sees it, drawn by the real skin library on a
// headless kernel: snapshots at 0, 50 and 100 percent with a status text, and the
// window shaped by the skin.
#include "platform/gui/Kernel.h"
#include "platform/gui/Snapshot.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/support/ImageCompare.h"
#include "tests/ui/SkinFixture.h"
#include "ui/ProgressDlg.h"
#include "ui/SkinGlobals.h"

namespace skin_test {
namespace {

class ProgressSnapshotTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        m_previousBrush = g_pBrush;
        g_pBrush = m_brush;
        g_nShownSkinDialogs = 0;
    }
    void TearDown() override {
        g_pBrush = m_previousBrush;
        g_nShownSkinDialogs = 0;
    }

    gui::CHeadlessBackend m_backend{{1024, 768}};
    gui::CKernel m_kernel{m_backend};
    CMyBrush* m_previousBrush = nullptr;
};

TEST_F(ProgressSnapshotTest, DialogAtEachStage) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.CreateWindowFor(nullptr));
    EXPECT_FALSE(m_backend.Shape(dlg.m_hWnd).empty()) << "shaped by the skin";
    dlg.SetStatusText("Downloading package 3 of 7 (\xca\xfd\xbe\xdd.pak)");
    cairo_surface_t* previous = nullptr;
    for (int percent : {0, 50, 100}) {
        dlg.SetPercent(percent);
        m_backend.PumpAll();
        cairo_surface_t* shot = m_kernel.Surface(dlg.m_hWnd);
        const std::string path = SnapshotDir() + "/progress-dialog-" + std::to_string(percent) + ".png";
        ASSERT_TRUE(gui::WriteSnapshot(shot, path)) << path;
        cairo_surface_t* copy = gui::ReadSnapshot(path);
        ASSERT_NE(copy, nullptr);
        if (previous) {
            EXPECT_GT(ChangedShare(previous, copy), 0.002) << "the bar moved at " << percent;
            cairo_surface_destroy(previous);
        }
        previous = copy;
    }
    cairo_surface_destroy(previous);
}

}  // namespace
}  // namespace skin_test
