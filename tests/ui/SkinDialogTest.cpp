// The skinned frame: caption buttons and their cells, the borders, the caption double
// click, the size toggle's placement, and the count of shown skinned dialogs.
#include "platform/gui/Dialog.h"
#include "tests/support/ImageCompare.h"
#include "tests/ui/FrameFixture.h"
#include "ui/SkinDialog.h"

using namespace gui;
using namespace frame_test;
using testing_support::PixelAt;

namespace {

constexpr DWORD kMainStyle = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

CDialogTemplate MainTemplate() {
    CDialogTemplate t;
    t.cx = 150;
    t.cy = 230;
    t.style = kMainStyle;
    return t;
}

// The main window's frame: close and minimise (mask 5), at the compact size.
class CMainLike : public CSkinDialog {
public:
    CMainLike() : CSkinDialog(MainTemplate(), nullptr) {}
    std::vector<BOOL> sizeModes;

    bool Open(const gui::RECT& rect) {
        if (!Create()) return false;
        SetWindowPos(rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
        ShowWindow(SW_SHOW);
        return true;
    }

protected:
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetCaption("Skyvault Launcher", 5);
        return TRUE;
    }
    void OnSizeModeChanged(BOOL large) override { sizeModes.push_back(large); }
};

// A second skinned dialog owned by the first, without a frame.
class CPopupLike : public CSkinDialog {
public:
    explicit CPopupLike(CWnd* owner) : CSkinDialog(Template(), owner) {}
    using CSkinDialog::OnOK;

private:
    static CDialogTemplate Template() {
        CDialogTemplate t;
        t.cx = 80;
        t.cy = 40;
        t.style = WS_POPUP | DS_MODALFRAME;
        return t;
    }
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetCaption("", 0);
        return TRUE;
    }
};

using SkinDialogTest = FrameTest;

// The cell a caption button shows on screen, read from the window's surface.
uint32_t ShownAt(CKernel& kernel, CSkinDialog& dlg, int button) {
    const gui::RECT& r = dlg.ButtonRect(button);
    return PixelAt(kernel.Surface(dlg.m_hWnd), r.left + 5, r.top + 5);
}

// Hover shows the hot cell, a press the pressed one, leaving the normal one; the
// release acts for the button under the pointer, whichever was pressed.
TEST_F(SkinDialogTest, CaptionButtonsFollowThePointerAndActOnRelease) {
    CMainLike main;
    ASSERT_TRUE(main.Open(MakeRect(100, 100, 345, 490)));
    Backend().PumpAll();
    EXPECT_EQ(main.ButtonRect(0), MakeRect(321, 4, 20, 20));
    EXPECT_EQ(main.ButtonRect(2), MakeRect(273, 4, 20, 20));
    EXPECT_EQ(main.ButtonRect(1), gui::RECT{}) << "not in the mask";
    EXPECT_EQ(ShownAt(Kernel(), main, 0), CellColour(0));
    EXPECT_EQ(ShownAt(Kernel(), main, 2), CellColour(8));

    const gui::POINT overClose{100 + 325, 100 + 10}, overMinimise{100 + 280, 100 + 10};
    Backend().MoveTo(overClose);
    EXPECT_EQ(main.ButtonState(0), CSkinDialog::kHot);
    EXPECT_EQ(ShownAt(Kernel(), main, 0), CellColour(2));
    Backend().Press(overClose);
    EXPECT_EQ(ShownAt(Kernel(), main, 0), CellColour(1));
    EXPECT_EQ(GetCapture(), main.m_hWnd);
    Backend().MoveTo({300, 400});
    EXPECT_EQ(ShownAt(Kernel(), main, 0), CellColour(0));
    Backend().Release(overMinimise);
    EXPECT_TRUE(main.IsIconic());
    EXPECT_TRUE(main.IsWindow()) << "the close button was not the one released over";
    EXPECT_EQ(GetCapture(), nullptr);

    // A press and release on close closes: a modeless dialog's close is its Cancel,
    // which uncounts and hides it.
    main.ShowWindow(SW_RESTORE);
    Backend().PumpAll();
    ASSERT_EQ(g_nShownSkinDialogs, 1);
    Backend().Advance(1000);  // not a double click with the first press
    Backend().Click(overClose);
    EXPECT_FALSE(main.IsWindowVisible());
    EXPECT_EQ(g_nShownSkinDialogs, 0);
}

// The left, right and bottom borders are client area and the top border is caption:
// the window moves by its top edge and never resizes by a border.
TEST_F(SkinDialogTest, BordersDoNotResizeAndTheTopBorderMoves) {
    CMainLike main;
    ASSERT_TRUE(main.Open(MakeRect(100, 100, 345, 490)));
    Backend().PumpAll();
    for (gui::POINT border : {gui::POINT{101, 300}, gui::POINT{443, 300}, gui::POINT{250, 588}, gui::POINT{101, 588}, gui::POINT{443, 588}}) {
        Backend().Press(border);
        EXPECT_FALSE(Backend().Dragging()) << border.x << ", " << border.y;
        Backend().MoveTo({border.x + 30, border.y + 30});
        Backend().Release({border.x + 30, border.y + 30});
        EXPECT_EQ(main.GetWindowRect(), MakeRect(100, 100, 345, 490));
    }
    Backend().Press({250, 101});
    EXPECT_TRUE(Backend().Dragging());
    Backend().MoveTo({270, 131});
    Backend().Release({270, 131});
    EXPECT_EQ(main.GetWindowRect(), MakeRect(120, 130, 345, 490));
}

// The size toggle disables the maximise button for good, so a caption double click no
// longer maximises; without the toggle it does.
TEST_F(SkinDialogTest, CaptionDoubleClickDoesNotMaximiseAfterTheToggle) {
    {
        CMainLike plain;
        ASSERT_TRUE(plain.Open(MakeRect(100, 100, 345, 490)));
        Backend().Click({200, 115});
        Backend().Advance(100);
        Backend().Click({200, 115});
        EXPECT_TRUE(plain.IsZoomed()) << "the double click maximises an untoggled window";
    }
    CMainLike main;
    ASSERT_TRUE(main.Open(MakeRect(100, 100, 345, 490)));
    main.ToggleSize();
    EXPECT_EQ(main.ButtonState(1), CSkinDialog::kDisabled);
    const gui::RECT placed = main.GetWindowRect();
    const gui::POINT caption{placed.left + 100, placed.top + 15};
    Backend().Advance(1000);
    Backend().Click(caption);
    Backend().Advance(100);
    Backend().Click(caption);
    EXPECT_FALSE(main.IsZoomed());
    EXPECT_EQ(main.GetWindowRect(), placed);
}

// To the large size: centred (left 2 on a screen 800 wide), or at (0, -2) on a screen
// no wider than the window; back to the small size where it was.
TEST_F(SkinDialogTest, SizeTogglePlacesTheWindowForTheScreen) {
    StartKernel({800, 600});
    {
        CMainLike main;
        ASSERT_TRUE(main.Open(MakeRect(10, 20, 345, 490)));
        main.ToggleSize();
        EXPECT_EQ(main.GetWindowRect(), MakeRect(2, 35, 795, 530));
        main.ToggleSize();
        EXPECT_EQ(main.GetWindowRect(), MakeRect(10, 20, 345, 490));
        EXPECT_EQ(main.sizeModes, (std::vector<BOOL>{TRUE, FALSE}));
        main.ToggleSize();
        EXPECT_EQ(main.GetWindowRect(), MakeRect(2, 35, 795, 530)) << "the large place it left";
    }
    StartKernel({640, 480});
    CMainLike main;
    ASSERT_TRUE(main.Open(MakeRect(10, 20, 345, 490)));
    main.ToggleSize();
    EXPECT_EQ(main.GetWindowRect(), MakeRect(0, -2, 795, 530));
    EXPECT_EQ(Backend().NativeRect(main.m_hWnd), MakeRect(0, -2, 795, 530));
    EXPECT_EQ(main.sizeModes, (std::vector<BOOL>{TRUE}));
}

// Each skinned dialog counts once from its first show to its OK or Cancel; a shown one
// disables its owner, which is enabled again once fewer than two are counted.
TEST_F(SkinDialogTest, ShownDialogsAreCountedOnceAndTheOwnerComesBack) {
    CMainLike main;
    ASSERT_TRUE(main.Open(MakeRect(100, 100, 345, 490)));
    main.ShowWindow(SW_SHOW);
    EXPECT_EQ(g_nShownSkinDialogs, 1);
    EXPECT_TRUE(CSkinDialog::IsSkinDialogAlone());

    CPopupLike popup(&main);
    ASSERT_TRUE(popup.Create());
    popup.ShowWindow(SW_SHOW);
    popup.ShowWindow(SW_HIDE);
    popup.ShowWindow(SW_SHOW);
    EXPECT_EQ(g_nShownSkinDialogs, 2);
    EXPECT_FALSE(CSkinDialog::IsSkinDialogAlone());
    EXPECT_FALSE(main.IsWindowEnabled());

    // No frame: the skin is not asked to paint one and the frame stays unpainted.
    m_brush.calls.clear();
    Backend().PumpAll();
    for (const std::string& c : m_brush.calls) EXPECT_NE(c, "DrawFrame ") << "the popup's frame";
    EXPECT_EQ(PixelAt(Kernel().Surface(popup.m_hWnd), 1, 1), 0u);

    popup.OnOK();
    EXPECT_EQ(g_nShownSkinDialogs, 1);
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(main.IsWindowEnabled()) << "enabled again without waiting for an activation";
    popup.OnOK();
    EXPECT_EQ(g_nShownSkinDialogs, 1) << "not uncounted twice";
}

}  // namespace
