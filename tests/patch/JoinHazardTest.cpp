// Start pressed again while the job before is still stopping: the user interface
// thread waits for that worker in StartUpdate and keeps answering it through the
// kernel's pump. The old worker's box, its WM_CLOSE to the main window and the
// player's Escape during the wait all end without a deadlock, and never with two jobs.
#include <atomic>
#include <chrono>
#include <thread>

#include "patch/UpdateManager.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/patch/GameFolder.h"
#include "tests/support/WaitUntil.h"

using namespace gui;
using namespace std::chrono_literals;

namespace {

CDialogTemplate Plain() {
    CDialogTemplate t;
    t.cx = 100;
    t.cy = 60;
    return t;
}

class CCancelDialog : public CDialog {
public:
    explicit CCancelDialog(CUpdateManager* manager) : CDialog(Plain()), m_manager(manager) {}

protected:
    void OnCancel() override {
        if (m_manager) m_manager->StopUpdate();
        CDialog::OnCancel();
    }

private:
    CUpdateManager* m_manager;
};

class JoinHazardTest : public CGameFolderTest {
protected:
    enum class Old { Box, CloseMain, Escape };

    // Runs a job whose worker, once stopped, does `what` on its way out while Start
    // is pressed again; true when the second Start began a job.
    bool RestartWhileStopping(Old what) {
        CHeadlessBackend backend;
        CKernel kernel(backend);
        CUpdateManager manager;
        manager.SetWaitPump(kernel.WaitPump());
        CCancelDialog mainDlg(nullptr), progressDlg(&manager);
        EXPECT_TRUE(mainDlg.Create());
        EXPECT_TRUE(progressDlg.Create());
        SetMainWindow(mainDlg.m_hWnd);
        const HWND mainWnd = mainDlg.m_hWnd, progressWnd = progressDlg.m_hWnd;

        std::atomic<bool> go{false}, oldEnded{false};
        std::atomic<int> starts{0};
        bool overlapped = false;
        manager.SetThreadStarterForTest([&](std::function<void()> body, std::thread& thread) {
            if (++starts > 1) {
                overlapped = !oldEnded;
                return false;  // the second job is only counted, not run
            }
            thread = std::thread([&, body = std::move(body)] {
                testing_support::WaitUntil([&] { return go.load(); }, 10s, "the stop");
                switch (what) {
                case Old::Box: AfxMessageBox("old job's failure"); break;
                case Old::CloseMain: gui::SendMessage(mainWnd, WM_CLOSE, 0, 0); break;
                case Old::Escape: gui::PostMessage(progressWnd, WM_KEYDOWN, VK_ESCAPE, 0); break;
                }
                body();
                oldEnded = true;
            });
            return true;
        });
        WriteText("Config.ini", "[common]\r\nFtpPath=patch\r\nHttpPath=/sv\r\n");
        manager.SetLaunchServer("127.0.0.1", "p", "pw", "127.0.0.1", "7000", "http://127.0.0.1:1", {});
        progressDlg.ShowWindow(SW_SHOW);
        manager.StartUpdate(false, nullptr);
        manager.StopUpdate();  // the player cancels the first job...
        go = true;
        manager.StartUpdate(false, nullptr);  // ...and presses Start again at once
        manager.ShutDown();
        m_mainEnded = HasMainWindowEnded();
        SetMainWindow(nullptr);
        EXPECT_FALSE(overlapped) << "the second job started beside the first";
        m_boxes = backend.Boxes().size();
        return starts > 1;
    }

    void WriteText(const std::string& name, const std::string& text) {
        testing_support::WriteText(m_game / name, text);
    }

    size_t m_boxes = 0;
    bool m_mainEnded = false;
};

TEST_F(JoinHazardTest, OldWorkersBoxIsAnsweredThenTheNewJobStarts) {
    EXPECT_TRUE(RestartWhileStopping(Old::Box));
    EXPECT_EQ(m_boxes, 1u);
}

TEST_F(JoinHazardTest, OldWorkersCloseOfTheMainWindowStartsNothing) {
    EXPECT_FALSE(RestartWhileStopping(Old::CloseMain));
    EXPECT_TRUE(m_mainEnded);
}

TEST_F(JoinHazardTest, EscapeDuringTheWaitStartsNothing) {
    EXPECT_FALSE(RestartWhileStopping(Old::Escape));
}

}  // namespace
