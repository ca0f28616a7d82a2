// A Windows game client started for real through Debian's Wine in the tests' prefix:
// by install completion with each runner the launcher may take, and at the end of a
// whole job against a real publisher. While it runs, the process list shows it as the
// game client, and none of Wine's own processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "patch/UpdateManager.h"
#include "platform/os/Process.h"
#include "tests/net/PeerProcess.h"
#include "tests/patch/GameFolder.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WineEnv.h"

using namespace std::chrono_literals;
using testing_support::CWineEnv;
using testing_support::ReadText;
using testing_support::WaitUntil;
using testing_support::WriteText;
namespace fs = std::filesystem;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

// The game folder as the Windows client sees it: Wine's drive Z: is the root.
std::string WindowsFolder(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return "Z:" + folder;
}

// Waits for the client's record: its argument and its working folder.
std::vector<std::string> ClientRecord(const std::string& game) {
    std::vector<std::string> lines;
    // Wine's first start in a prefix prepares it, which takes a few seconds.
    WaitUntil([&] { return fs::exists(game + "client.txt"); }, 60s,
              "the Windows client to write client.txt");
    std::ifstream in(game + "client.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks that the client is seen running, then ends it alone: Wine's other processes
// stay, and the game is no longer seen.
void ExpectSeenUntilEnded() {
    EXPECT_EQ(os::FindProcess("Skyvault.exe"), 0);
    std::vector<os::ProcessEntry> entries;
    ASSERT_TRUE(os::ListProcesses(entries));
    int ended = 0;
    for (const os::ProcessEntry& e : entries)
        if (e.name == "Skyvault.exe") ended += kill(e.pid, SIGKILL) == 0;
    EXPECT_EQ(ended, 1);
    WaitUntil([] { return os::FindProcess("Skyvault.exe") == 1; }, 10s,
              "the ended client to leave the process list");
    ASSERT_TRUE(os::ListProcesses(entries));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const os::ProcessEntry& e) {
        return e.name == "wineserver64";
    })) << "Wine's own processes run on and are no game client";
}

class WineClientTest : public CGameFolderTest {
protected:
    WineClientTest() : m_wine(m_game / "config") {
        fs::create_directories(m_game / "config/orvix");
        fs::copy_file(ORVIX_WINE_CLIENT, m_game / "Skyvault.exe",
                      fs::copy_options::overwrite_existing);
    }
    CWineEnv m_wine;
};

TEST_F(WineClientTest, StartsThroughEachRunnerAndIsSeenRunning) {
    const struct {
        const char* what;
        std::optional<std::string> wine;
        std::string runnerSetting;
        std::string runner;
    } rows[] = {
        {"wine on the PATH", {}, "", "/usr/bin/wine"},
        {"$WINE: Wine's own loader", std::string("/usr/lib/wine/wine64"), "/usr/bin/wine-stable",
         "/usr/lib/wine/wine64"},
        {"the player's Runner", {}, "/usr/bin/wine-stable", "/usr/bin/wine-stable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testing_support::CScopedEnv env;
        env.Set("PATH", "/usr/bin:/bin");
        env.Set("WINE", row.wine);
        WriteText(m_game / "config/orvix/orvix.ini",
                  "[Launcher]\nRunner=" + row.runnerSetting + "\n");
        fs::remove(m_game / "client.txt");
        CUpdateManager manager;
        m_launches.clear();
        manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
        manager.FinishInstall(true);
        EXPECT_EQ(m_launches,
                  (std::vector<std::string>{row.runner, "Skyvault.exe", "127.0.0.1:7000"}));
        EXPECT_EQ(ClientRecord(m_game.Path()),
                  (std::vector<std::string>{"127.0.0.1:7000", WindowsFolder(m_game.Path())}));
        EXPECT_TRUE(m_rec.Boxes().empty());
        ExpectSeenUntilEnded();
    }

    // Without Wine the player is told, and nothing starts.
    {
        testing_support::CScopedEnv env;
        env.Set("PATH", m_game / "config");
        fs::remove(m_game / "config/orvix/orvix.ini");
        CUpdateManager manager;
        m_launches.clear();
        manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
        manager.FinishInstall(true);
        EXPECT_TRUE(m_launches.empty());
        ASSERT_EQ(m_rec.Boxes().size(), 1u);
        EXPECT_NE(m_rec.Boxes()[0].find("install the package \"wine\""), std::string::npos);
    }

    // A native client is started itself, whatever runner is set.
    testing_support::CScopedEnv env;
    env.Set("WINE", "/bin/false");
    WriteText(m_game / "Skyvault.exe", "#!/bin/sh\n{ printf '%s\\n' \"$1\"; pwd; } > client.txt\n");
    fs::remove(m_game / "client.txt");
    CUpdateManager manager;
    m_launches.clear();
    manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
    manager.FinishInstall(true);
    EXPECT_EQ(m_launches, (std::vector<std::string>{m_game / "Skyvault.exe", "127.0.0.1:7000"}));
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
}

// A Windows program's name longer than the kernel keeps is completed from the path Wine
// gives as its argv[0], a Windows one when it was started by one; Wine's loader, the
// executable, names no program.
TEST_F(WineClientTest, LongWindowsNamesAreCompletedFromWinesArgv0) {
    fs::copy_file(ORVIX_WINE_CLIENT, m_game / "SkyvaultServerTool.exe");
    for (const std::string& name : {std::string("SkyvaultServerTool.exe"),
                                    WindowsFolder(m_game.Path()) + "\\SkyvaultServerTool.exe"}) {
        SCOPED_TRACE(name);
        fs::remove(m_game / "client.txt");
        pid_t pid = 0;
        ASSERT_TRUE(os::StartProcess("/usr/bin/wine", {"wine", name}, m_game.Path(), &pid));
        ClientRecord(m_game.Path());
        EXPECT_EQ(os::FindProcess("SkyvaultServerTool.exe"), 0);
        EXPECT_EQ(os::FindProcess("SkyvaultServerT"), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A whole job through the headless runner: the release brings the Windows client, and
// the job ends with it started through Wine in the game folder.
TEST_F(WineClientTest, WholeJobEndsWithTheWindowsClientStarted) {
    if (!g_inPrivateNetwork) GTEST_SKIP() << "needs a private network namespace (root)";
    testing_support::CPublisher publisher;
    ASSERT_TRUE(publisher.IsUp());
    WriteText(m_game / "Orvix.exe", "launcher v1");
    WriteText(m_game / "Interface.dll", "skin v1");
    WriteText(m_game / "Skyvault.exe", "#!/bin/sh\necho old client > old.txt\n");
    publisher.WriteServerList("1.0");
    publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"}, {"Interface.dll", "skin v1"}});
    testing_support::CTempDir release;
    fs::copy_file(ORVIX_WINE_CLIENT, release / "Skyvault.exe");
    WriteText(release / "Skyvault.dat", "client data v2");
    publisher.PublishRelease(release.Path());

    testing_support::CPeerProcess job;
    ASSERT_TRUE(job.Start({ORVIX_JOB, m_game.Path(), "--publisher", publisher.Url()}));
    std::vector<std::string> lines;
    // Up to the runner's last line: the client and Wine inherit its output and keep it open.
    for (std::string line; lines.empty() || lines.back() != "close";) {
        if (!job.ReadLine(line, 120000)) break;
        lines.push_back(line);
    }
    EXPECT_EQ(job.Wait(10000), 0);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "launch: /usr/bin/wine Skyvault.exe 127.0.0.1:7000"),
        lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(ReadText(m_game / "Skyvault.exe"), ReadText(ORVIX_WINE_CLIENT));
    EXPECT_EQ(ClientRecord(m_game.Path()),
              (std::vector<std::string>{"127.0.0.1:7000", WindowsFolder(m_game.Path())}));
    EXPECT_FALSE(fs::exists(m_game / "old.txt"));
    ExpectSeenUntilEnded();
}

}  // namespace
