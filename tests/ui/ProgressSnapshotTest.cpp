// The whole progress dialog as the player sees it, drawn by the real skin library on a
// headless kernel: snapshots at 0, 50 and 100 percent with a status text and the line
// of figures under it, and the window shaped by the skin.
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
    uint64_t now = 0;
    dlg.SetClock([&] { return now; });
    ASSERT_TRUE(dlg.CreateWindowFor(nullptr));
    EXPECT_FALSE(m_backend.Shape(dlg.m_hWnd).empty()) << "shaped by the skin";
    dlg.SetPercent(0);
    // The second of three packages, after the first came at a steady speed: the line
    // under the status text shows the amount of all three, the speed and the time left.
    constexpr uint32_t kFirst = 40'000'000, kSecond = 50'000'000;
    constexpr uint64_t kAll = 126'353'408;
    dlg.SetScope(gui::ProgressScope::Bytes, 0, kAll);
    m_backend.PumpAll();
    for (now = 0; now <= 4000; now += 500)
        dlg.SendMessage(gui::WM_UPDATE_PROGRESS, static_cast<uint32_t>(kFirst * now / 4000),
                        kFirst);
    dlg.SetScope(gui::ProgressScope::Bytes, kFirst, kAll);
    dlg.SetStatusText("(2/3) Downloading...\xca\xfd\xbe\xdd.pak");
    cairo_surface_t* previous = nullptr;
    for (int percent : {0, 50, 100}) {
        now += 2000;
        dlg.PostMessage(gui::WM_UPDATE_PROGRESS, kSecond / 100 * percent, kSecond);
        m_backend.PumpAll();
        EXPECT_EQ(dlg.Percent(), percent);
        EXPECT_NE(dlg.DetailText().find(" MB/s "), std::string::npos) << dlg.DetailText();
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
    // The line is the skin's drawing: without it the face differs.
    dlg.SetScope(gui::ProgressScope::None, 0, 0);
    m_backend.PumpAll();
    EXPECT_GT(ChangedShare(previous, m_kernel.Surface(dlg.m_hWnd)), 0.002)
        << "the line of figures shows";
    cairo_surface_destroy(previous);
}

}  // namespace
}  // namespace skin_test
