// Start while the Windows game client runs under Wine: the main window, on a headless
// kernel, asks the real process list, which shows the client by its Windows name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "app/LauncherDlg.h"
#include "config/FixedNames.h"
#include "patch/UpdateManager.h"
#include "platform/os/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WineEnv.h"
#include "tests/ui/FrameFixture.h"
#include "ui/ProgressDlg.h"
#include "ui/RecordingWebViews.h"

using namespace gui;
using namespace std::chrono_literals;
using testing_support::CTempDir;
using testing_support::WriteText;
namespace fs = std::filesystem;

namespace {

// Presses Start on a real main window twice, first with a Wine client alive and then after its
// death, and tells the outcomes apart by the boxes shown and by a count of job starts. The fixture
// makes a temporary directory the current one for the test and replaces the manager's thread
// starter, so a press that gets as far as the job is counted without running it.
class WineRunningTest : public frame_test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_previousDir = fs::current_path();
        fs::current_path(m_dir.Path());
        m_manager.SetThreadStarterForTest([this](std::function<void()>, std::thread&) {
            ++m_starts;
            return false;
        });
    }
    void TearDown() override {
        // The main window goes first because it was given raw pointers to the progress dialog and
        // the manager.
        m_dlg.reset();
        m_progress.reset();
        fs::current_path(m_previousDir);
        FrameTest::TearDown();
    }

    CTempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    testing_support::CWineEnv m_wine{m_dir / "config"};
    fs::path m_previousDir;
    CUpdateManager m_manager;
    std::unique_ptr<CProgressDlg> m_progress;
    std::unique_ptr<CLauncherDlg> m_dlg;
    CRecordingWebViews m_views;
    int m_starts = 0;
};

TEST_F(WineRunningTest, StartWhileTheWindowsClientRunsShowsItRunning) {
    WriteText(m_dir / "Config.ini",
              "[common]\nRegionNum=1\n[Region1]\nName=R1\nServerIP=10.0.0.1\nServerPort=7000\n"
              "HTTPURL=http://127.0.0.1:9/\n");
    m_progress = std::make_unique<CProgressDlg>();
    m_progress->SetUpdateManager(&m_manager);
    CLauncherDlg::Services s;
    s.manager = &m_manager;
    s.progress = m_progress.get();
    s.refreshServerList = [] { return 1; };
    // This service looks at the real processes; the refresh and the clock beside it are fixed
    // answers.
    s.checkGameProcess = [] { return os::FindProcess(cfg::kGameClient); };
    s.tickCount = [] { return 7u; };
    m_dlg = std::make_unique<CLauncherDlg>(s);
    ASSERT_TRUE(m_dlg->Create());
    Backend().PumpAll();
    Backend().HoldBoxes(false);

    fs::copy_file(ORVIX_WINE_CLIENT, m_dir / "Skyvault.exe");
    pid_t client = 0;
    ASSERT_TRUE(os::StartProcess("/usr/bin/wine", {"wine", "Skyvault.exe", "127.0.0.1:7000"},
                                 m_dir.Path(), &client, {"WINEPREFIX=" ORVIX_WINE_PREFIX}));
    // A successful start only means that Wine was launched; the file shows that the client itself
    // has got to run.
    testing_support::WaitUntil([&] { return fs::exists(m_dir / "client.txt"); }, 60s,
                               "the Windows client to write client.txt");
    m_dlg->OnStart();
    ASSERT_EQ(Backend().Boxes().size(), 1u);
    EXPECT_EQ(Backend().Boxes()[0].text, "\"Skyvault.exe\" is already running.");
    EXPECT_EQ(m_starts, 0);

    // Once it has ended, Start goes on to the job, though Wine's own processes stay.
    ASSERT_EQ(kill(client, SIGKILL), 0);
    // A killed child keeps its process entry until its parent reaps it, so this wait comes before
    // the second press.
    ASSERT_EQ(waitpid(client, nullptr, 0), client);
    m_dlg->OnStart();
    // The count still includes the first press's box: 1 means the second press added none.
    EXPECT_EQ(Backend().Boxes().size(), 1u);
    EXPECT_EQ(m_starts, 1);
}

}  // namespace
