/*
 * Checks the last step of an update: clearing the temp folder, marking the installation, choosing
 * the server address, starting the client and closing the launcher. Each test lays out a game
 * folder and constructs a CUpdateManager; most then give it a server and call FinishInstall
 * directly, or StartUpdate for an installation that is already current. Config.ini is written
 * before the manager is constructed, because construction already derives the patch locations from
 * it. Results are read from the files left behind, the recorded window events and message boxes,
 * and m_launches, which holds the started program followed by its arguments.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "config/ConfigKeys.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/RecordingBackend.h"
#include "platform/os/ModulePath.h"
#include "platform/os/Process.h"
#include "tests/patch/GameFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using Kind = gui::RecordedEvent::Kind;
using testing_support::CScopedEnv;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

class FinishInstallTest : public CGameFolderTest {
protected:
    // Runs FinishInstall and returns the argument the stand-in client recorded ("" when
    // it was not started).
    std::string Finish(CUpdateManager& manager, bool launch) {
        // Runs on the test's own thread, but the client is a separate process, so its argument has
        // to be waited for after the call returns.
        manager.FinishInstall(launch);
        return WaitForClientArgument();
    }
};

TEST_F(FinishInstallTest, UpToDateLaunchTouchesNothing) {
    // Spelled as the launcher would not write it, so that any rewrite of the mark shows.
    WriteText(m_game / "Config.ini", "[common]\nRegionNum=1\nUpdate = 1\n");
    CUpdateManager manager;
    // An entry inside the folder is what keeps it here: an empty _Temp is removed on the same
    // path, as the next test shows.
    std::filesystem::create_directories(m_game / "_Temp/keep");
    manager.SetLaunchServer("", "", "", "10.0.0.5", "5000", "", {});
    manager.m_bUpToDate = true;
    EXPECT_TRUE(manager.StartUpdate(false, &m_progress));
    EXPECT_EQ(WaitForClientArgument(), "10.0.0.5:5000");
    EXPECT_TRUE(std::filesystem::exists(m_game / "_Temp/keep"));
    EXPECT_EQ(ReadText(m_game / "Config.ini"), "[common]\nRegionNum=1\nUpdate = 1\n");
    // The program is started by its full path and gets one argument, host and port joined by a
    // colon.
    EXPECT_EQ(m_launches, (std::vector<std::string>{m_game / "Skyvault.exe", "10.0.0.5:5000"}));
    // No status text; the dialog closes, then the main window is asked to close.
    auto events = m_rec.Events();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_NE(e.kind, Kind::Status);
    EXPECT_EQ(events.back().kind, Kind::Send);
    EXPECT_EQ(events.back().msg, gui::WM_CLOSE);
    EXPECT_EQ(events.back().wnd, m_mainWnd);
    EXPECT_EQ(manager.m_pThread.load(), nullptr);  // no worker
}

// The temp folder that start-up makes goes again when a current installation is
// launched and nothing was fetched into it, as a completed update removes it.
TEST_F(FinishInstallTest, UpToDateLaunchRemovesTheEmptyTempFolder) {
    WriteText(m_game / "Config.ini", "[common]\nRegionNum=1\nUpdate=1\n");
    CUpdateManager manager;
    ASSERT_TRUE(std::filesystem::is_directory(m_game / "_Temp"));
    manager.SetLaunchServer("", "", "", "10.0.0.5", "5000", "", {});
    manager.m_bUpToDate = true;
    EXPECT_TRUE(manager.StartUpdate(false, &m_progress));
    EXPECT_EQ(WaitForClientArgument(), "10.0.0.5:5000");
    EXPECT_FALSE(std::filesystem::exists(m_game / "_Temp"));
    // Only the temp folder goes; the fix folder made beside it stays.
    EXPECT_TRUE(std::filesystem::is_directory(m_game / "fix"));
}

// Everything in the temp folder goes before the game starts (its files' blocks may be
// freed just after), and nothing a link in it points to.
TEST_F(FinishInstallTest, TempFolderGoesWholeAndNothingOutsideIt) {
    CUpdateManager manager;
    WriteText(m_game / "outside.txt", "stays");
    for (int i = 0; i < 300; ++i)
        WriteText(m_game / ("_Temp/pack" + std::to_string(i) + ".fix"), std::string(5000, 'p'));
    std::filesystem::create_directories(m_game / "_Temp/sub");
    WriteText(m_game / "_Temp/sub/left.fix", "deeper");
    std::filesystem::create_symlink(m_game / "outside.txt", m_game / "_Temp/link.fix");
    // This link leads back to the game folder itself, so a removal that followed it would delete
    // outside.txt and Skyvault.exe, the two files checked at the end.
    std::filesystem::create_directory_symlink(m_game / "", m_game / "_Temp/game-link");
    // StartUpdate takes the progress window as an argument; a test that calls FinishInstall
    // directly sets the member itself.
    manager.m_pProgressWnd = &m_progress;
    manager.SetLaunchServer("", "", "", "127.0.0.1", "7001", "", {});
    EXPECT_EQ(Finish(manager, true), "127.0.0.1:7001");
    // symlink_status does not follow links, so a _Temp that was itself a dangling link would still
    // count as present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_game / "_Temp")));
    EXPECT_EQ(ReadText(m_game / "outside.txt"), "stays");
    EXPECT_TRUE(std::filesystem::exists(m_game / "Skyvault.exe"));
}

TEST_F(FinishInstallTest, CompletionAfterAJobMarksTheInstallation) {
    WriteText(m_game / "Config.ini", "[common]\nRegionNum=1\nUpdate=0\n");
    CUpdateManager manager;
    WriteText(m_game / "_Temp/pack01.pak", "partial");
    manager.m_pProgressWnd = &m_progress;
    manager.m_bNothingToUpdate = true;
    manager.SetLaunchServer("", "", "", "127.0.0.1", "7001", "", {"10.9.9.9"});
    EXPECT_EQ(Finish(manager, true), "127.0.0.1:7001");
    EXPECT_FALSE(std::filesystem::exists(m_game / "_Temp"));
    // The mark goes from 0 to 1 only on completion; the cancel test expects the file to keep its
    // 0.
    EXPECT_EQ(cfg::Read(cfg::kUpdate), 1);
    auto events = m_rec.Events();
    // A cancelled job records two events, the dialog's close and the main window's; here the
    // status text has to come before the closing.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Status);
    EXPECT_EQ(events[0].text, "No Update files");
}

TEST_F(FinishInstallTest, UnresolvableAddressTakesAnAlternative) {
    CUpdateManager manager;
    manager.m_pProgressWnd = &m_progress;
    const std::vector<std::string> alternatives{"10.1.1.1", "10.2.2.2"};
    // The .invalid domain is reserved and never resolves, so the lookup fails on a machine with or
    // without a network.
    manager.SetLaunchServer("", "", "", "no-such-host.invalid", "7100", "", alternatives);
    std::string arg = Finish(manager, true);
    // Either alternative is right, as the test does not fix which one is picked; the next check
    // ties the global address to the one the client got.
    EXPECT_TRUE(arg == "10.1.1.1:7100" || arg == "10.2.2.2:7100") << arg;
    EXPECT_EQ(g_strServerIp + ":7100", arg);  // replaced for good
}

TEST_F(FinishInstallTest, UnresolvableAddressWithoutAlternativesIsPassedOn) {
    CUpdateManager manager;
    manager.m_pProgressWnd = &m_progress;
    // A name that does not resolve is still a well-formed host, so it is no reason to refuse the
    // start. Only the form of the address is, as the next test shows.
    manager.SetLaunchServer("", "", "", "no-such-host.invalid", "6000", "", {});
    EXPECT_EQ(Finish(manager, true), "no-such-host.invalid:6000");
}

// The address reaches the client's command line: one that is no host name or IP
// address, or reads as an option, and a port that is no number from 1 to 65535 start
// nothing. The player is told which region it was, and the launcher stays.
TEST_F(FinishInstallTest, GameServerAddressThatIsNoHostAndPortStartsNothing) {
    // The ports 1 and 65535 are the ends of the range, with 0 and 65536 just outside it. "07000"
    // is refused for its leading zero although its value would be in range. The example.org row
    // needs no network: without alternatives the name is passed on whether it resolves or not.
    const struct {
        const char* host;
        const char* port;
        bool launched;
    } rows[] = {
        {"example.org", "7000", true},  {"10.0.0.5", "1", true},
        {"[::1]", "65535", true},       {"::1", "7000", true},
        {"--exec=/bin/sh", "7000", false}, {"-h", "7000", false},
        {"", "6000", false},            {"host name", "7000", false},
        {"host;rm", "7000", false},     {"10.0.0.5", "7000 --debug", false},
        {"10.0.0.5", "0", false},       {"10.0.0.5", "65536", false},
        {"10.0.0.5", "07000", false},   {"10.0.0.5", "", false},
        {"10.0.0.5", "%d", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.host) + " " + row.port);
        CUpdateManager manager;
        manager.m_pProgressWnd = &m_progress;
        // The recorders belong to the fixture and outlive a row, so the last row's boxes and
        // launches would otherwise be counted again.
        m_rec.Clear();
        m_launches.clear();
        manager.SetLaunchServer("", "", "", row.host, row.port, "", {}, "Test");
        manager.FinishInstall(true);
        if (row.launched) {
            ASSERT_EQ(m_launches.size(), 2u);
            // Host and port are joined unchanged, so the "::1" row expects "::1:7000" and the
            // bracketed one "[::1]:65535". There is no wait before this check: the launch must be
            // recorded by the time FinishInstall returns.
            EXPECT_EQ(m_launches[1], std::string(row.host) + ":" + row.port);
            EXPECT_TRUE(m_rec.Boxes().empty());
        } else {
            EXPECT_TRUE(m_launches.empty());
            EXPECT_EQ(m_rec.Boxes(),
                      std::vector<std::string>{
                          "The region \"Test\" has no valid game server address in the server list."});
            for (const auto& e : m_rec.Events())
                EXPECT_FALSE(e.kind == Kind::Send && e.msg == gui::WM_CLOSE) << "the launcher stays";
        }
    }
}

TEST_F(FinishInstallTest, CancelClosesWithoutLaunching) {
    WriteText(m_game / "Config.ini", "[common]\nUpdate=0\n");
    CUpdateManager manager;
    WriteText(m_game / "_Temp/pack01.pak", "partial");
    manager.m_pProgressWnd = &m_progress;
    manager.SetLaunchServer("", "", "", "127.0.0.1", "7001", "", {});
    manager.FinishInstall(false);
    EXPECT_TRUE(m_launches.empty());
    // Cancelling keeps the partial download and leaves Config.ini as it was, the opposite of a
    // completed job.
    EXPECT_TRUE(std::filesystem::exists(m_game / "_Temp/pack01.pak"));
    EXPECT_EQ(ReadText(m_game / "Config.ini"), "[common]\nUpdate=0\n");
    auto events = m_rec.Events();
    // The exact count shows that nothing else is posted or reported: the dialog closes first, then
    // the main window.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Close);
    EXPECT_EQ(events[1].msg, gui::WM_CLOSE);
}

TEST_F(FinishInstallTest, MissingClientIsReportedAndTheLauncherStillCloses) {
    std::filesystem::remove(m_game / "Skyvault.exe");
    CUpdateManager manager;
    manager.m_pProgressWnd = &m_progress;
    manager.SetLaunchServer("", "", "", "127.0.0.1", "1", "", {});
    manager.FinishInstall(true);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{"Can't execute Skyvault.exe"});
    // Unlike an invalid server address, a client that cannot be started does not keep the launcher
    // open.
    EXPECT_EQ(m_rec.Events().back().msg, gui::WM_CLOSE);
}

TEST_F(FinishInstallTest, PatchLocationsFollowConfig) {
    WriteText(m_game / "Config.ini", "[common]\nFtpPath=patch\\live\nHttpPath=/sv\n");
    CUpdateManager manager;
    EXPECT_EQ(g_strModuleDir, m_game.Path());
    EXPECT_EQ(g_strFixDir, m_game / "fix/");
    EXPECT_EQ(g_strTempDir, m_game / "_Temp/");
    // The FTP root keeps the configured backslash and gains a "/", while the FTP folder below has
    // its backslash turned round and no slash at the end: "patch\live" gives "patch\live/" and
    // "patch/live".
    EXPECT_EQ(g_strFtpRoot, "patch\\live/");
    EXPECT_EQ(g_strFtpFolder, "patch/live");
    EXPECT_EQ(g_strHttpCompressPath, "/sv/Compress.fix");
    EXPECT_EQ(g_strHttpDigestListPath, "/sv/VersionCheck.vck");
    EXPECT_EQ(g_strHttpLauncherListPath, "/sv/OrvexVersionCheck.vck");
    EXPECT_TRUE(std::filesystem::is_directory(m_game / "fix"));
    EXPECT_TRUE(std::filesystem::is_directory(m_game / "_Temp"));
}

// A Windows client (an MZ header pointing at "PE\0\0") goes to the runner: $WINE, else
// the player's own settings, else "wine" on the PATH, never one the server list names;
// in $WINEPREFIX or the launcher's own prefix. Stand-in runners record what they got.
TEST_F(FinishInstallTest, WindowsClientStartsThroughTheRunner) {
    // The smallest file that passes for a Windows program: 2 + 0x3A bytes reach offset 0x3C, where
    // the little-endian value 0x40 points at the "PE\0\0" right behind it. The length 8 is given
    // because the literal holds zero bytes, at which the string would otherwise end.
    const std::string pe = "MZ" + std::string(0x3A, '\0') + std::string("\x40\0\0\0PE\0\0", 8);
    const std::string home = m_game / "home";
    auto runner = [&](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path,
                  "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$#\" \"$1\" \"$2\" \"$WINEPREFIX\"; pwd; }"
                  " > runner.tmp && /bin/mv runner.tmp runner.txt\n");
        chmod(path.c_str(), 0755);
    };
    runner(m_game / "bin/wine");
    runner(m_game / "env/my-wine");
    runner(m_game / "settings/wine-staging");
    std::filesystem::create_directories(m_game / "plain");
    // Comes first on the PATH built below, so the search has to go on past a file of the right
    // name that cannot be run.
    WriteText(m_game / "plain/wine", "not executable");
    // The player's settings, in $XDG_CONFIG_HOME/orvix.
    const std::string config = m_game / "config";
    std::filesystem::create_directories(config + "/orvix");
    WriteText(config + "/orvix/orvix.ini",
              "[Launcher]\nRunner=" + (m_game / "settings/wine-staging") + "\n");
    const std::string path = m_game / "plain" + ":" + (m_game / "bin");

    // An optional without a value stands for a variable that is not set. The rows go through the
    // order of choice for the runner, then for the prefix.
    const struct {
        const char* what;
        std::optional<std::string> wine, configHome, prefix, dataHome;
        std::string configIni;  // added to the server list
        std::string runner, expectPrefix;
    } rows[] = {
        {"wine on the PATH, past one that is not executable",
         {},
         {},
         {},
         {},
         "",
         m_game / "bin/wine",
         home + "/.local/share/orvix/prefix"},
        {"$WINE before the settings",
         m_game / "env/my-wine",
         config,
         {},
         {},
         "",
         m_game / "env/my-wine",
         home + "/.local/share/orvix/prefix"},
        {"a bare $WINE is looked for on the PATH",
         std::string("wine"),
         config,
         {},
         {},
         "",
         m_game / "bin/wine",
         home + "/.local/share/orvix/prefix"},
        {"the player's Runner",
         {},
         config,
         {},
         {},
         "",
         m_game / "settings/wine-staging",
         home + "/.local/share/orvix/prefix"},
        {"a Runner in the server list is no choice of the player's",
         {},
         {},
         {},
         {},
         "[Launcher]\nRunner=" + (m_game / "env/my-wine") + "\n",
         m_game / "bin/wine",
         home + "/.local/share/orvix/prefix"},
        {"$WINEPREFIX",
         {},
         {},
         m_game / "own prefix",
         {},
         "",
         m_game / "bin/wine",
         m_game / "own prefix"},
        {"$XDG_DATA_HOME",
         {},
         {},
         {},
         m_game / "data",
         "",
         m_game / "bin/wine",
         m_game / "data/orvix/prefix"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row has to see the prefix's parent made anew, or the check of its mode would look
        // at a folder from an earlier row.
        std::filesystem::remove_all(home + "/.local");
        // A file left by the row before would end the wait at once and be read as this row's
        // result.
        std::filesystem::remove(m_game / "runner.txt");
        WriteText(m_game / "Skyvault.exe", pe);
        WriteText(m_game / "Config.ini", "[common]\nRegionNum=1\n" + row.configIni);
        CScopedEnv env;
        env.Set("PATH", path);
        env.Set("HOME", home);
        env.Set("WINE", row.wine);
        env.Set("XDG_CONFIG_HOME", row.configHome);
        env.Set("WINEPREFIX", row.prefix);
        env.Set("XDG_DATA_HOME", row.dataHome);
        CUpdateManager manager;
        manager.m_pProgressWnd = &m_progress;
        m_rec.Clear();
        m_launches.clear();
        manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
        manager.FinishInstall(true);

        EXPECT_TRUE(m_rec.Boxes().empty());
        // The runner takes the place of the program, and the client becomes its first argument by
        // bare name, which works because the runner starts in the game folder.
        EXPECT_EQ(m_launches,
                  (std::vector<std::string>{row.runner, "Skyvault.exe", "127.0.0.1:7000"}));
        testing_support::WaitUntil([&] { return std::filesystem::exists(m_game / "runner.txt"); },
                                   std::chrono::seconds(5), "the runner to write runner.txt");
        // The lines follow the script's printf: its own path, the argument count 2, both
        // arguments, the prefix, then the working directory. pwd prints no slash at the end, so
        // the one that closes the game folder's path is cut off.
        EXPECT_EQ(ReadText(m_game / "runner.txt"),
                  row.runner + "\n2\nSkyvault.exe\n127.0.0.1:7000\n" + row.expectPrefix + "\n" +
                      m_game.Path().substr(0, m_game.Path().size() - 1) + "\n");
        // Wine makes the prefix; the launcher makes its parent, for the player alone.
        if (!row.prefix) {
            // Skipped for a row with its own $WINEPREFIX, whose parent is the game folder and not
            // one the launcher makes.
            const std::string parent = std::filesystem::path(row.expectPrefix).parent_path();
            struct stat st;
            ASSERT_EQ(stat(parent.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_FALSE(std::filesystem::exists(row.expectPrefix));
        }
        EXPECT_EQ(m_rec.Events().back().msg, gui::WM_CLOSE);
    }
    // One check after the loop covers every row, since only .local is cleared between them.
    EXPECT_FALSE(std::filesystem::exists(home + "/.wine"));

    // The client is told apart as it is started: in any letter case of its name.
    {
        CScopedEnv env;
        env.Set("PATH", path);
        env.Set("WINE", std::nullopt);
        env.Set("XDG_CONFIG_HOME", std::nullopt);
        env.Set("HOME", home);
        // The file with the usual spelling has to go, or it would be found first on a file system
        // that tells letter case apart.
        std::filesystem::remove(m_game / "Skyvault.exe");
        std::filesystem::remove(m_game / "runner.txt");
        WriteText(m_game / "SKYVAULT.EXE", pe);
        CUpdateManager manager;
        m_launches.clear();
        manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
        manager.FinishInstall(true);
        // The runner still gets the name as "Skyvault.exe", not as the file on disk is spelled.
        EXPECT_EQ(m_launches, (std::vector<std::string>{m_game / "bin/wine", "Skyvault.exe",
                                                        "127.0.0.1:7000"}));
        testing_support::WaitUntil([&] { return std::filesystem::exists(m_game / "runner.txt"); },
                                   std::chrono::seconds(5), "the runner to write runner.txt");
    }

    // Without Wine: the player is told what is needed, nothing starts, the launcher closes.
    CScopedEnv env;
    // The only wine on this PATH is the one that is not executable, and the settings folder named
    // below does not exist, so no source is left to give a runner.
    env.Set("PATH", m_game / "plain");
    env.Set("WINE", std::nullopt);
    env.Set("XDG_CONFIG_HOME", m_game / "nothing");
    env.Set("HOME", home);
    env.Set("XDG_DATA_HOME", std::nullopt);
    env.Set("WINEPREFIX", std::nullopt);
    CUpdateManager manager;
    m_rec.Clear();
    m_launches.clear();
    manager.SetLaunchServer("", "", "", "127.0.0.1", "7000", "", {});
    manager.FinishInstall(true);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{
                                 "Skyvault.exe is a Windows program, and Wine is needed to start "
                                 "it: install the package \"wine\"."});
    EXPECT_EQ(m_rec.Events().back().msg, gui::WM_CLOSE);

    // A runner the player named that does not start fails as any client start does.
    env.Set("WINE", m_game / "plain/wine");
    m_rec.Clear();
    // The same manager is used again, and the changed message shows that $WINE is read when the
    // client is started, not when the manager is constructed. A failed start leaves no entry in
    // m_launches.
    manager.FinishInstall(true);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{"Can't execute Skyvault.exe"});
    EXPECT_EQ(m_rec.Events().back().msg, gui::WM_CLOSE);
}

}  // namespace
