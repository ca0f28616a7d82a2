// Dialogs from a template: modal loops ended by EndDialog, by Escape and by closing,
// nesting, what a loop's end leaves queued, the owner under a modal dialog, modeless
// dialogs, data exchange; and what owned windows do with their owner.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gui/Dialog.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/Static.h"
#include "tests/platform/KernelFixture.h"
#include "tests/support/WaitUntil.h"

using namespace gui;
using namespace kernel_test;

namespace {

CDialogTemplate SmallTemplate() {
    CDialogTemplate t;
    t.cx = 160;
    t.cy = 100;
    t.style = WS_POPUP | DS_MODALFRAME;
    t.controls = {{IDOK, ControlKind::Button, 10, 80, 40, 14, 0, false, "OK"},
                  {IDCANCEL, ControlKind::Button, 60, 80, 40, 14, 0, false, "Cancel"},
                  {1083, ControlKind::Static, 5, 5, 20, 10, SS_BITMAP | SS_NOTIFY, true, ""}};
    return t;
}

class CTestDialog : public CDialog {
public:
    explicit CTestDialog(CWnd* parent = nullptr) : CDialog(SmallTemplate(), parent) {}
    std::function<void()> onInit;
    std::vector<UINT> commands;
    bool alive = true;  // handlers after EndDialog still run on a live window
    CStatic m_picture;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1083, m_picture); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit) onInit();
        return TRUE;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        commands.push_back(LOWORD(wp));
        if (LOWORD(wp) == 77) {
            EndDialog(77);
            alive = IsWindow();  // EndDialog only marks the dialog
        }
        return CDialog::OnCommand(wp, lp);
    }
};

using DialogTest = KernelTest;

TEST_F(DialogTest, TemplateSizesInDialogUnits) {
    CTestDialog shown;
    shown.onInit = [&] {
        EXPECT_EQ(shown.GetClientRect(), MakeRect(0, 0, 360, 200));
        EXPECT_EQ(shown.GetWindowRect().Width(), 360 + 2 * kDialogFrame);
        CWnd* ok = shown.GetDlgItem(IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->IsWindowVisible());
        EXPECT_EQ(shown.m_picture.GetDlgCtrlID(), 1083u);  // bound by data exchange
        EXPECT_EQ(shown.GetDlgItem(1083), &shown.m_picture);
        shown.EndDialog(3);
    };
    EXPECT_EQ(shown.DoModal(), 3);
}

TEST_F(DialogTest, ModalLoopEndsByEndDialogFromAHandler) {
    CTestDialog dlg;
    dlg.onInit = [&] { dlg.PostMessage(WM_COMMAND, 77, 0); };
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_TRUE(dlg.alive);
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // destroyed once the loop had unwound
    EXPECT_FALSE(m_backend.Stalled());
}

TEST_F(DialogTest, EscapeCancelsEnterConfirmsAndCloseCancels) {
    struct Row {
        const char* what;
        std::function<void(CTestDialog&)> input;
        int result;
    } rows[] = {
        {"Escape", [this](CTestDialog& d) { m_backend.Key(d.m_hWnd, VK_ESCAPE); }, IDCANCEL},
        {"Enter", [this](CTestDialog& d) { m_backend.Key(d.m_hWnd, VK_RETURN); }, IDOK},
        {"close request", [this](CTestDialog& d) { m_backend.CloseRequest(d.m_hWnd); }, IDCANCEL},
    };
    for (const Row& row : rows) {
        CTestDialog dlg;
        m_backend.OnIdle([&] { row.input(dlg); });
        EXPECT_EQ(dlg.DoModal(), row.result) << row.what;
        EXPECT_FALSE(m_backend.Stalled()) << row.what;
    }
}

// A box inside a modal dialog runs its own loop; ending the dialog meanwhile takes
// effect only once the box's loop is over: EndDialog ends the innermost loop only.
class CBoxDialog : public CDialog {
public:
    CBoxDialog() : CDialog(SmallTemplate()) {}
    std::vector<std::string> order;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, 50, 0);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (LOWORD(wp) == 50) order.push_back("box answered " + std::to_string(gui::AfxMessageBox("inside")));
        return CDialog::OnCommand(wp, lp);
    }
};

TEST_F(DialogTest, NestedLoopsEndInnermostFirst) {
    m_backend.HoldBoxes(true);
    CBoxDialog dlg;
    m_backend.OnIdle([&] {
        dlg.order.push_back("end dialog");
        dlg.EndDialog(9);
    });
    m_backend.OnIdle([&] {
        dlg.order.push_back("answer");
        m_backend.AnswerBox(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), 9);
    EXPECT_FALSE(m_backend.Stalled());
    EXPECT_EQ(dlg.order, (std::vector<std::string>{"end dialog", "answer", "box answered 1"}));
    ASSERT_EQ(m_backend.Boxes().size(), 1u);
    EXPECT_TRUE(m_backend.Boxes()[0].modal);
}

// A message that ends a loop ends it at once: what was queued behind it is left to the
// loop outside, so the job's close behind an error box's answer runs after the box.
TEST_F(DialogTest, MessagesQueuedBehindTheOneEndingALoopRunOutsideIt) {
    m_backend.HoldBoxes(true);
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 200, 100)));
    std::vector<std::string> order;
    bool inBox = false;
    wnd.hook = [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER) return std::nullopt;
        if (wp == 0) {  // the error: its box, with the answer and the close queued already
            wnd.PostMessage(WM_USER, 1);
            wnd.PostMessage(WM_USER, 2);
            inBox = true;
            gui::AfxMessageBox("error");
            inBox = false;
            order.push_back("box returned");
        } else if (wp == 1) {
            order.push_back("answer");
            m_backend.AnswerBox(IDOK);
        } else {
            order.push_back(inBox ? "close inside the box's loop" : "close");
        }
        return 0;
    };
    wnd.PostMessage(WM_USER, 0);
    m_backend.PumpAll();
    EXPECT_EQ(order, (std::vector<std::string>{"answer", "box returned", "close"}));
}

// The owner takes no input while its modal dialog runs and is enabled again after it.
// The main window's dialog ends the main loop with it: a worker's box asked for after
// the window closed answers OK at once, without being shown.
TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndTheMainOneEndsTheMainLoop) {
    CProbe owner;
    ASSERT_TRUE(owner.CreateTop(MakeRect(0, 0, 400, 300)));
    owner.ShowWindow(SW_SHOW);
    CTestDialog dlg(&owner);
    bool enabledInside = true;
    m_backend.OnIdle([&] {
        enabledInside = owner.IsWindowEnabled();
        dlg.EndDialog(3);
    });
    EXPECT_EQ(dlg.DoModal(), 3);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(m_kernel.HasMainLoopEnded()) << "not the main window";

    CTestDialog main;
    main.onInit = [&] { SetMainWindow(main.m_hWnd); };
    m_backend.OnIdle([&] { main.EndDialog(IDOK); });
    EXPECT_EQ(main.DoModal(), IDOK);
    SetMainWindow(nullptr);
    EXPECT_TRUE(m_kernel.HasMainLoopEnded());
    m_backend.HoldBoxes(true);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = gui::AfxMessageBox("after the window closed"); });
    if (!testing_support::WaitUntil([&] { return answer.load() != -1; }, std::chrono::seconds(5),
                                    "the late box's answer"))
        m_kernel.MainLoopEnded();  // answers the queued box, so the join cannot hang
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(m_backend.Boxes().empty());
}

TEST_F(DialogTest, ModelessEndDialogOnlyHides) {
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    dlg.EndDialog(IDOK);
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_FALSE(dlg.IsWindowVisible());
    m_backend.Key(dlg.m_hWnd, VK_ESCAPE);  // hidden: no input
    dlg.ShowWindow(SW_SHOW);
    m_backend.Key(dlg.m_hWnd, VK_ESCAPE);
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_FALSE(dlg.IsWindowVisible());
}

// An owned window stays above its owner, minimises with it and dies with it;
// activation moves between them with WM_NCACTIVATE and WM_ACTIVATE.
TEST_F(DialogTest, OwnedWindowsFollowTheirOwner) {
    CProbe owner, owned;
    ASSERT_TRUE(owner.CreateTop(MakeRect(0, 0, 400, 300)));
    ASSERT_TRUE(owned.CreateTop(MakeRect(50, 50, 100, 100), WS_POPUP, owner.m_hWnd));
    owner.ShowWindow(SW_SHOW);
    owned.ShowWindow(SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), owned.m_hWnd);
    ASSERT_FALSE(owner.Of(WM_ACTIVATE).empty());
    EXPECT_EQ(LOWORD(owner.Of(WM_ACTIVATE).back().wParam), WA_INACTIVE);
    EXPECT_EQ(owner.Of(WM_NCACTIVATE).back().wParam, static_cast<WPARAM>(FALSE));

    owner.SetForegroundWindow();
    EXPECT_EQ(m_kernel.TopLevelWindows().back(), owned.m_hWnd);  // still above it
    owner.ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(m_backend.NativeState(owned.m_hWnd), NativeShow::Minimized);
    owner.ShowWindow(SW_RESTORE);
    EXPECT_EQ(m_backend.NativeState(owned.m_hWnd), NativeShow::Normal);

    const HWND ownedHandle = owned.m_hWnd;
    owner.DestroyWindow();
    EXPECT_FALSE(IsWindow(ownedHandle));
    EXPECT_EQ(owned.Count(WM_DESTROY), 1u);
}

TEST_F(DialogTest, PropertiesTextAndShowStates) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(10, 20, 300, 200), WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX));
    wnd.SetWindowText("Skyvault Launcher");
    EXPECT_EQ(wnd.GetWindowText(), "Skyvault Launcher");
    EXPECT_TRUE(wnd.SetProp("instance", 42));
    EXPECT_EQ(wnd.GetProp("instance"), 42);
    EXPECT_EQ(wnd.RemoveProp("instance"), 42);
    EXPECT_EQ(wnd.GetProp("instance"), 0);

    wnd.ShowWindow(SW_SHOW);
    EXPECT_EQ(wnd.Of(WM_SHOWWINDOW).at(0).wParam, static_cast<WPARAM>(TRUE));
    // A caption double click maximises through 0xF032; restore brings the rectangle back.
    m_backend.Click({100, 30});
    m_backend.Click({100, 30});
    EXPECT_EQ(wnd.Of(WM_SYSCOMMAND).back().wParam, SC_MAXIMIZE2);
    EXPECT_TRUE(wnd.IsZoomed());
    EXPECT_EQ(wnd.GetWindowRect(), MakeRect(0, 0, 1024, 768));
    wnd.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(wnd.IsZoomed());
    EXPECT_EQ(wnd.GetWindowRect(), MakeRect(10, 20, 300, 200));
    // A position the window manager might clamp is kept exactly here.
    wnd.SetWindowPos(0, -2, 795, 530, SWP_NOZORDER);
    EXPECT_EQ(m_backend.NativeRect(wnd.m_hWnd), MakeRect(0, -2, 795, 530));
}

}  // namespace
