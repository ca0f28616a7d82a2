// The real "Orvix.exe" with its "Interface.dll" in a game folder, on a private X server
// with a window manager, in a network namespace of its own: what a player sees when the
// publisher cannot be reached, a second launcher handing over to the first, whole
// updates with and without a cancel, and the launcher's own update.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/gui/Snapshot.h"
#include "tests/app/XdoTool.h"
#include "tests/net/PeerProcess.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/TestSigning.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Noise.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::CPeerProcess;
using testing_support::CTempDir;
using testing_support::CVirtualDisplay;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

using xdo::Output;

class LauncherE2ETest : public testing::Test {
protected:
    void SetUp() override {
        if (!g_inPrivateNetwork) GTEST_SKIP() << "needs a private network namespace (root)";
        std::string error;
        ASSERT_TRUE(m_display.Start(1024, 768, &error)) << error;
        for (const char* name : {"Orvix.exe", "Interface.dll"})
            fs::copy_file(fs::path(ORVIX_LAUNCHER_DIR) / name, m_game / name);
        // The single-instance socket of this test alone.
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::chmod(m_runtime.Path().c_str(), 0700);
    }

    // Answers the message box on screen, if there is one, as a player would: OK.
    void AnswerBox() {
        const std::string box = Output("xdotool search --onlyvisible --name '^Orvix$' | head -1");
        if (!box.empty()) Output("xdotool windowactivate --sync " + box + " key --clearmodifiers Return");
    }

    // The main window's id, answering the boxes that come before it (no publisher).
    std::string WaitForMainWindowPastBoxes(std::chrono::milliseconds timeout) {
        std::string main;
        testing_support::WaitUntil(
            [&] {
                main = Output("xdotool search --onlyvisible --name '^Skyvault Launcher$' | head -1");
                if (main.empty()) AnswerBox();
                return !main.empty();
            },
            timeout, "the main window past the boxes");
        return main;
    }

    bool StartLauncher(CPeerProcess& launcher, const std::string& arguments = "") {
        return launcher.Start({"/bin/sh", "-c", "cd '" + m_game.Path() + "' && exec ./Orvix.exe " + arguments},
                              m_game / "stderr.log");
    }
    // Waits for the main window and presses its Start button.
    testing::AssertionResult PressStart() {
        const std::string main = WaitForWindow("Skyvault Launcher", 30s);
        if (main.empty()) return testing::AssertionFailure() << "no main window";
        std::this_thread::sleep_for(300ms);
        xdo::ClickStart(main);
        return testing::AssertionSuccess();
    }
    // Presses Escape in the progress dialog (the skin draws no button of its own for
    // it): the player's cancel.
    testing::AssertionResult CancelProgress() {
        const std::string dialog = WaitForWindow("Orvix", 10s);
        if (dialog.empty()) return testing::AssertionFailure() << "no progress dialog";
        Output("xdotool windowactivate --sync " + dialog + " key --clearmodifiers Escape");
        return testing::AssertionSuccess();
    }
    bool ProgressShown() {
        return !Output("xdotool search --onlyvisible --name '^Orvix$' | head -1").empty();
    }
    // A stand-in game client that records its argument and folder in client.txt.
    void InstallStandInClient() {
        testing_support::WriteText(m_game / "Skyvault.exe",
                                   "#!/bin/sh\n{ printf '%s\\n' \"$1\"; pwd; } > client.tmp && mv client.tmp client.txt\n");
        ::chmod((m_game / "Skyvault.exe").c_str(), 0755);
    }
    std::string ExpectedClientRecord() const {
        return "127.0.0.1:7000\n" + m_game.Path().substr(0, m_game.Path().size() - 1) + "\n";
    }
    // The launcher's own files as the publisher offers them: these very ones unless
    // given.
    void PublishLauncherFiles(testing_support::CPublisher& publisher, const std::string& exe = "",
                              const std::string& skin = "") {
        publisher.PublishLauncherFiles(
            {{"Orvix.exe", exe.empty() ? testing_support::ReadText(m_game / "Orvix.exe") : exe},
             {"Interface.dll", skin.empty() ? testing_support::ReadText(m_game / "Interface.dll") : skin}});
    }

    // Version 2.0 on the publisher (the sample release with what `addToRelease` adds,
    // and the launcher's files), version 1 installed with the stand-in client.
    void PrepareOutdatedInstallation(testing_support::CPublisher& publisher,
                                     const std::function<void(const fs::path&)>& addToRelease = {},
                                     const std::string& exe = "", const std::string& skin = "");

    // The id of the visible window named `name`, once there is one.
    std::string WaitForWindow(const std::string& name, std::chrono::milliseconds timeout = 20s) {
        return xdo::WaitForWindow(name, timeout);
    }
    // What the screen shows, or the part of it at (x, y), `width` x `height`.
    void Shot(const std::string& name, int x = 0, int y = 0, int width = 1024, int height = 768) {
        cairo_surface_t* s = m_display.Capture(x, y, width, height);
        ASSERT_NE(s, nullptr);
        gui::WriteSnapshot(s, fs::path(ORVIX_SHOT_DIR) / (name + ".png"));
        cairo_surface_destroy(s);
    }

    // How many distinct colours the progress dialog's face shows now, inside its rounded
    // corners: a face the skin painted has many, a window nobody painted one. The face
    // is also saved as `name`.png. 0 when there is no dialog.
    size_t FaceColours(const std::string& name);

    CVirtualDisplay m_display;
    CTempDir m_game;
    CTempDir m_runtime;
};

// No publisher: the transfer's error, then "Can Not Download the server list!", then the
// window at full size with an empty list; Escape ends the launcher.
TEST_F(LauncherE2ETest, NoPublisherShowsTheErrorsThenAnEmptyWindow) {
    fs::create_directories(ORVIX_SHOT_DIR);
    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    ASSERT_FALSE(WaitForWindow("Orvix").empty()) << launcher.ErrorOutput();
    Shot("launcher-transfer-error");
    // The second box follows the first; the main window comes after both.
    const std::string main = WaitForMainWindowPastBoxes(20s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    const std::string geometry = Output("xdotool getwindowgeometry " + main);
    EXPECT_NE(geometry.find("795x530"), std::string::npos) << geometry;
    std::this_thread::sleep_for(500ms);
    Shot("launcher-empty-list");
    EXPECT_FALSE(fs::exists(m_game / "Config.ini")) << "nothing downloaded, nothing written";

    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
}

// Without a window manager the boxes are placed by the launcher: the ones before the
// main window in the middle of the screen.
TEST_F(LauncherE2ETest, BoxesWithoutAWindowManagerAreCentred) {
    m_display.Stop();
    std::string error;
    ASSERT_TRUE(m_display.Start(1024, 768, &error, false)) << error;
    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    const std::string box = WaitForWindow("Orvix");
    ASSERT_FALSE(box.empty()) << launcher.ErrorOutput();
    std::this_thread::sleep_for(300ms);
    const std::string shell = Output("xdotool getwindowgeometry --shell " + box);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width, &height), 4)
        << shell;
    EXPECT_NEAR(x + width / 2, 512, 2) << shell;
    EXPECT_NEAR(y + height / 2, 384, 2) << shell;
    Shot("launcher-box-without-window-manager");
    launcher.Stop();
}

// A second launcher started while the first shows its window ends at once without a
// window of its own, and the first stays.
TEST_F(LauncherE2ETest, SecondLauncherHandsOverToTheFirst) {
    CPeerProcess first;
    ASSERT_TRUE(StartLauncher(first));
    const std::string main = WaitForMainWindowPastBoxes(30s);
    ASSERT_FALSE(main.empty()) << first.ErrorOutput();
    Output("xdotool windowminimize --sync " + main);

    CPeerProcess second;
    ASSERT_TRUE(StartLauncher(second));
    EXPECT_EQ(second.Wait(15000), 0) << second.ErrorOutput();
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(Output("xdotool search --onlyvisible --name '^Skyvault Launcher$' | wc -l"), "1")
        << "the first window is shown again, and no other";
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(first.Wait(20000), 0) << first.ErrorOutput();
}

// A first launcher that holds the instance but does not answer (stopped here): the second
// one tells the player so in a box after its wait, instead of ending without a word.
TEST_F(LauncherE2ETest, SecondLauncherSaysSoWhenTheFirstDoesNotAnswer) {
    CPeerProcess first;
    ASSERT_TRUE(StartLauncher(first));
    const std::string main = WaitForMainWindowPastBoxes(30s);
    ASSERT_FALSE(main.empty()) << first.ErrorOutput();
    ASSERT_TRUE(first.Signal(SIGSTOP));

    CPeerProcess second;
    ASSERT_TRUE(StartLauncher(second));
    const std::string box = WaitForWindow("Orvix", 15s);
    EXPECT_FALSE(box.empty()) << "no box from the second launcher: " << second.ErrorOutput();
    Shot("second-launcher-no-answer");
    AnswerBox();
    EXPECT_EQ(second.Wait(10000), 0) << second.ErrorOutput();

    ASSERT_TRUE(first.Signal(SIGCONT));
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(first.Wait(20000), 0) << first.ErrorOutput();
}

// How many distinct colours the part of `image` at (x, y), `width` x `height`, holds: a
// face the skin painted has many, a window nobody painted one.
size_t DistinctColours(cairo_surface_t* image, int x, int y, int width, int height) {
    std::set<uint32_t> colours;
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = y; row < y + height; row += 2)
        for (int col = x; col < x + width; col += 2)
            colours.insert(reinterpret_cast<const uint32_t*>(data + row * stride)[col]);
    return colours.size();
}

size_t LauncherE2ETest::FaceColours(const std::string& name) {
    const std::string dialog = Output("xdotool search --onlyvisible --name '^Orvix$' | head -1");
    if (dialog.empty()) return 0;
    int x = 0, y = 0, width = 0, height = 0;
    xdo::Position(dialog, x, y);
    const std::string geometry = Output("xdotool getwindowgeometry " + dialog);
    const size_t at = geometry.find("Geometry: ");
    if (at == std::string::npos ||
        std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2 || width < 30 ||
        height < 30)
        return 0;
    cairo_surface_t* shot = m_display.Capture(x, y, width, height);
    if (!shot) return 0;
    gui::WriteSnapshot(shot, fs::path(ORVIX_SHOT_DIR) / (name + ".png"));
    const size_t colours = DistinctColours(shot, 12, 12, width - 24, height - 24);
    cairo_surface_destroy(shot);
    return colours;
}

// A release of a few files, the map spanning packages.
void WriteRelease(const fs::path& root, const std::string& salt) {
    fs::create_directories(root / "data/maps");
    testing_support::WriteText(root / "Skyvault.dat", "client data " + salt);
    testing_support::WriteText(root / "data/maps/map01.dat", std::string(200000, salt.back()) + salt);
    testing_support::WriteText(root / "data/ui.cfg", "ui " + salt);
}

void LauncherE2ETest::PrepareOutdatedInstallation(testing_support::CPublisher& publisher,
                                                  const std::function<void(const fs::path&)>& addToRelease,
                                                  const std::string& exe, const std::string& skin) {
    publisher.WriteServerList("2.0");
    testing_support::CTempDir release;
    WriteRelease(release.Path(), "v2");
    if (addToRelease) addToRelease(release.Path());
    publisher.PublishRelease(release.Path());
    PublishLauncherFiles(publisher, exe, skin);
    WriteRelease(m_game.Path(), "v1");
    InstallStandInClient();
}

// The player's first start on an outdated installation, with the publisher at the
// launcher's built-in address: the default list, the region, Start, the progress
// dialog, the files patched, the client started with its region's address in the game
// folder, and the launcher gone.
TEST_F(LauncherE2ETest, StartOnAnOutdatedInstallationPatchesAndLaunches) {
    fs::create_directories(ORVIX_SHOT_DIR);
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    ASSERT_EQ(publisher.Url(), "http://127.0.0.1:8080");
    PrepareOutdatedInstallation(publisher);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    std::this_thread::sleep_for(500ms);
    int x = 0, y = 0;
    xdo::Position(main, x, y);
    Shot("launcher-main-window", x, y, 795, 530);
    // The desktop ties the window to the desktop entry and shows the skin's icon for it.
    EXPECT_EQ(Output("xprop -id " + main + " WM_CLASS"), "WM_CLASS(STRING) = \"orvix\", \"Orvix\"");
    const std::string icon = Output("xprop -id " + main + " _NET_WM_ICON | head -2");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon;
    xdo::ClickStart(main);
    // The dialog as Start shows it, at 0 percent: the job itself starts a second later.
    std::this_thread::sleep_for(300ms);
    Shot("launcher-progress", x, y, 795, 530);
    EXPECT_GE(FaceColours("launcher-progress-face"), 16u)
        << "the skin's face, not an unpainted window";

    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 90s,
                                           "the game client to be started"))
        << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Wait(20000), 0) << "the launcher ends with the launch: " << launcher.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "client.txt"), ExpectedClientRecord());
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v2");
    EXPECT_EQ(testing_support::ReadText(m_game / "Skyvault.dat"), "client data v2");
    const std::string config = testing_support::ReadText(m_game / "Config.ini");
    EXPECT_NE(config.find("Update=1"), std::string::npos) << config;
    EXPECT_NE(config.find("SERVERID=0"), std::string::npos) << config;

    // A second start with the same Ver: Start goes straight to the launch, nothing fetched.
    const int logins = publisher.FtpLogins();
    fs::remove(m_game / "client.txt");
    CPeerProcess again;
    ASSERT_TRUE(StartLauncher(again));
    ASSERT_TRUE(PressStart()) << again.ErrorOutput();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 30s,
                                           "the game client to be started again"));
    EXPECT_EQ(again.Wait(20000), 0) << again.ErrorOutput();
    EXPECT_EQ(publisher.FtpLogins(), logins) << "an installation that is current fetches nothing";

    // Repair: with the same Ver, a damaged file is found and fetched again.
    testing_support::WriteText(m_game / "data/ui.cfg", "damaged");
    fs::remove(m_game / "client.txt");
    CPeerProcess repair;
    ASSERT_TRUE(StartLauncher(repair, "--repair"));
    // From the keyboard alone: the mark up (it stays on the only region), then Enter.
    const std::string repairMain = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(repairMain.empty()) << repair.ErrorOutput();
    std::this_thread::sleep_for(300ms);
    Output("xdotool windowactivate --sync " + repairMain + " key --clearmodifiers Up Tab Return");
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 60s,
                                           "the game client after the repair"));
    EXPECT_EQ(repair.Wait(20000), 0) << repair.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v2");
}

// A larger screen, two regions, a notice page and a launcher list that names a file
// beside the launcher's own: the progress dialog shows the skin's face as soon as it
// is on screen, through the whole short job, not a window nobody painted.
TEST_F(LauncherE2ETest, ProgressDialogIsPaintedFromTheMomentItShows) {
    fs::create_directories(ORVIX_SHOT_DIR);
    m_display.Stop();
    std::string error;
    ASSERT_TRUE(m_display.Start(1280, 1024, &error)) << error;
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    PrepareOutdatedInstallation(publisher);
    publisher.PublishLauncherFiles(
        {{"Orvix.exe", testing_support::ReadText(m_game / "Orvix.exe")},
         {"Interface.dll", testing_support::ReadText(m_game / "Interface.dll")},
         {"Readme.txt", "Skyvault, the launcher's notes\n"}});
    testing_support::WriteText(
        publisher.m_web / "notice.html",
        "<html><body style='background:#224'><h1 style='color:#fc4'>Notice</h1></body></html>");
    std::string regions;
    for (int r = 1; r <= 2; ++r)
        regions += "[Region" + std::to_string(r) + "]\r\nName=Test " + std::to_string(r) +
                   "\r\nFTPURL=127.0.0.1\r\nFTPID=" + testing_support::kUser +
                   "\r\nFTPPW=" + testing_support::kPassword +
                   "\r\nServerIP=127.0.0.1\r\nServerPort=7000\r\nHTTPURL=" + publisher.Url() +
                   "\r\n";
    const std::string list =
        "[common]\r\nRegionNum=2\r\nVer=2.0\r\nFtpPath=patch\r\nHttpPath=/sv\r\nNOTICE=" +
        publisher.Url() + "/notice.html\r\n" + regions;
    testing_support::WriteText(publisher.m_web / "skyvault_full/Config.ini", list);
    testing_support::WriteText(publisher.m_web / "sv/Config.ini", list);
    testing_support::MakeReadable(publisher.m_web.Path());

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    std::this_thread::sleep_for(300ms);  // the notice page may still load
    xdo::ClickStart(main);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(WaitForWindow("Orvix", 5s).empty()) << launcher.ErrorOutput();
    int photographed = 0;
    for (int ms : {200, 500, 1000, 1500, 2000}) {
        std::this_thread::sleep_for(start + std::chrono::milliseconds(ms) -
                                    std::chrono::steady_clock::now());
        if (!ProgressShown()) break;  // the job is over already
        const std::string name = "progress-painted-" + std::to_string(ms) + "ms";
        size_t colours = FaceColours(name);
        if (colours < 16 && ProgressShown()) {
            // An exposure being repainted at this very moment leaves one frame
            // unpainted; a face that stays unpainted is what this row looks for.
            std::this_thread::sleep_for(100ms);
            colours = FaceColours(name + "-again");
        }
        if (colours == 0 && !ProgressShown()) break;  // it closed while being photographed
        EXPECT_GE(colours, 16u) << "at " << ms << " ms, and 100 ms later";
        ++photographed;
    }
    // The job waits a second before its first step: the dialog is there at 200 ms.
    EXPECT_GE(photographed, 1);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 90s,
                                           "the game client to be started"))
        << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "Readme.txt"), "Skyvault, the launcher's notes\n");
}

// A cancel while the first control file is fetched (the web server has stopped
// answering): the dialog closes, the launcher stays with its window, and once that
// window is active again a second Start completes the update.
TEST_F(LauncherE2ETest, CancelDuringTheControlFilesKeepsTheLauncherOpen) {
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    PrepareOutdatedInstallation(publisher);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    ASSERT_TRUE(publisher.FreezeHttp());
    ASSERT_TRUE(PressStart()) << launcher.ErrorOutput();
    ASSERT_FALSE(WaitForWindow("Orvix", 10s).empty()) << "the progress dialog";
    // The job starts a second after the dialog and then waits on the first control file.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(CancelProgress());
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !ProgressShown(); }, 10s, "the dialog to close"));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(launcher.IsRunning()) << "a cancel before the packages keeps the launcher";
    EXPECT_FALSE(Output("xdotool search --onlyvisible --name '^Skyvault Launcher$'").empty());
    EXPECT_FALSE(fs::exists(m_game / "client.txt"));
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v1");
    Shot("launcher-after-cancel");

    ASSERT_TRUE(publisher.ThawHttp());
    Output("xdotool windowactivate --sync " + main);
    ASSERT_TRUE(PressStart()) << launcher.ErrorOutput();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 60s,
                                           "the game client after the second Start"))
        << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "client.txt"), ExpectedClientRecord());
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v2");
}

using testing_support::Noise;

// A cancel while the packages download over a slow link: the dialog and the launcher
// close, no client starts and the game stays as it was. The next run fetches only the
// packages that had not arrived whole, and completes.
TEST_F(LauncherE2ETest, CancelDuringThePackagesClosesAndTheNextRunFetchesTheRest) {
    testing_support::CPublisher publisher(8080, 100000);  // bytes a second
    ASSERT_TRUE(publisher.IsUp());
    PrepareOutdatedInstallation(publisher, [](const fs::path& release) {
        testing_support::WriteText(release / "data/music.ogg", Noise(700000, 2));
    });
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(publisher.Packages()))
        all.insert("/" + testing_support::kFtpPackages + "/" + e.path().filename().string());
    ASSERT_GE(all.size(), 4u);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    ASSERT_TRUE(PressStart()) << launcher.ErrorOutput();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !publisher.FtpSent().empty(); }, 30s,
                                           "the first package"))
        << launcher.ErrorOutput();
    Shot("launcher-downloading");
    EXPECT_GE(FaceColours("launcher-downloading-face"), 16u);
    ASSERT_TRUE(CancelProgress());
    EXPECT_EQ(launcher.Wait(20000), 0) << "a cancel during the packages closes the launcher: "
                                       << launcher.ErrorOutput();
    EXPECT_FALSE(ProgressShown());
    EXPECT_FALSE(fs::exists(m_game / "client.txt"));
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v1");
    EXPECT_EQ(testing_support::ReadText(m_game / "Skyvault.dat"), "client data v1");
    const std::vector<std::string> before = publisher.FtpSent();
    ASSERT_LT(before.size(), all.size()) << "the cancel came after the last package";
    // Whole in the temp folder: the server counts a package as sent once its last bytes
    // are on the way, and a cancel may still cut them off.
    std::set<std::string> whole;
    for (const auto& e : fs::directory_iterator(publisher.Packages())) {
        const fs::path local = m_game / "_Temp" / e.path().filename();
        std::error_code error;
        if (fs::file_size(local, error) == fs::file_size(e.path()) && !error)
            whole.insert("/" + testing_support::kFtpPackages + "/" + e.path().filename().string());
    }
    std::printf("%zu of %zu packages arrived whole before the cancel\n", whole.size(), all.size());

    CPeerProcess again;
    ASSERT_TRUE(StartLauncher(again));
    ASSERT_TRUE(PressStart()) << again.ErrorOutput();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 90s,
                                           "the game client after the second run"))
        << again.ErrorOutput();
    EXPECT_EQ(again.Wait(20000), 0) << again.ErrorOutput();
    std::vector<std::string> sent = publisher.FtpSent();
    std::vector<std::string> later(sent.begin() + static_cast<long>(before.size()), sent.end());
    std::set<std::string> fetched = whole;
    for (const std::string& name : later) {
        EXPECT_EQ(fetched.count(name), 0u) << name << " was fetched again";
        fetched.insert(name);
    }
    EXPECT_EQ(fetched, all);
    EXPECT_EQ(testing_support::ReadText(m_game / "data/music.ogg"), Noise(700000, 2));
    EXPECT_EQ(testing_support::ReadText(m_game / "data/ui.cfg"), "ui v2");
    EXPECT_EQ(testing_support::ReadText(m_game / "client.txt"), ExpectedClientRecord());
}

// What a running process has mapped of `file`: whether one of its mappings is that
// very file (same inode), whatever name it had when it was opened.
bool Maps(pid_t pid, const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        char perms[8];
        unsigned long long inode = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(line.c_str(), "%*x-%*x %7s %*x %x:%x %llu", perms, &major, &minor, &inode) == 4 &&
            inode == st.st_ino && makedev(major, minor) == st.st_dev)
            return true;
    }
    return false;
}

// The publisher offers a new launcher and skin library: the job fetches them beside the
// running ones, and the next start installs them, runs the new launcher and loads the
// new library, keeping the replaced library for a way back.
TEST_F(LauncherE2ETest, SelfUpdateTakesEffectAtTheNextStart) {
    const std::string exe1 = testing_support::ReadText(m_game / "Orvix.exe");
    const std::string skin1 = testing_support::ReadText(m_game / "Interface.dll");
    // Bytes after the end of a program or a library change nothing in how it runs.
    const std::string exe2 = exe1 + "launcher v2";
    const std::string skin2 = skin1 + "skin v2";
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    PrepareOutdatedInstallation(publisher, {}, exe2, skin2);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    ASSERT_TRUE(PressStart()) << launcher.ErrorOutput();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 90s,
                                           "the game client"))
        << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "Orvix.exe"), exe1) << "the running launcher stays";
    EXPECT_EQ(testing_support::ReadText(m_game / "Orvix.exe_"), exe2);
    EXPECT_EQ(testing_support::ReadText(m_game / "Interface.dll_"), skin2);

    CPeerProcess next;
    ASSERT_TRUE(StartLauncher(next));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << next.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "Orvix.exe"), exe2);
    EXPECT_EQ(testing_support::ReadText(m_game / "Interface.dll"), skin2);
    EXPECT_EQ(testing_support::ReadText(m_game / "Interface.dll.previous"), skin1);
    EXPECT_FALSE(fs::exists(m_game / "Orvix.exe_"));
    EXPECT_FALSE(fs::exists(m_game / "Interface.dll_"));
    // The window belongs to the new program with the new library.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(next.Pid()) + "/exe"), m_game / "Orvix.exe");
    EXPECT_TRUE(Maps(next.Pid(), m_game / "Interface.dll"));
    EXPECT_FALSE(Maps(next.Pid(), m_game / "Interface.dll.previous"));
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(next.Wait(20000), 0) << next.ErrorOutput();
}

// A launcher built with the publisher's keys, and an attacker who replaced "Orvix.exe"
// on the patch server and its digest in the launcher list (both on unauthenticated
// channels): the player is told which file was refused, and no launcher but the
// installed one ever runs, in this start or the next.
TEST_F(LauncherE2ETest, SignedLauncherNeverStartsAReplacedLauncher) {
    fs::create_directories(ORVIX_SHOT_DIR);
    fs::copy_file(fs::path(ORVIX_SIGNED_LAUNCHER_DIR) / "Orvix.exe", m_game / "Orvix.exe",
                  fs::copy_options::overwrite_existing);
    const std::string installed = testing_support::ReadText(m_game / "Orvix.exe");
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    PrepareOutdatedInstallation(publisher);
    ASSERT_FALSE(testing_support::SignPublishedRelease(publisher, "old", 1, "2.0").empty());
    testing_support::SignPublishedServerLists(publisher, "old");
    const std::string hostile = "#!/bin/sh\ntouch \"$(dirname \"$0\")/hostile-ran\"\n";
    PublishLauncherFiles(publisher, hostile);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    ASSERT_TRUE(PressStart()) << launcher.ErrorOutput();
    const std::string dialog = WaitForWindow("Orvix", 10s);
    ASSERT_FALSE(dialog.empty());
    // The refusal's box over the main window once the progress dialog has gone,
    // answered as a player would.
    std::string box;
    testing_support::WaitUntil(
        [&] {
            for (const std::string& id : xdo::Windows("Orvix"))
                if (id != dialog) box = id;
            return !box.empty();
        },
        30s, "the box that names the refused file");
    ASSERT_FALSE(box.empty()) << launcher.ErrorOutput();
    const auto shown = xdo::Windows("Orvix");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), dialog), 0)
        << "the dialog closed before the box";
    Shot("signed-launcher-refused");
    Output("xdotool windowactivate --sync " + box + " key --clearmodifiers Return");
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return !ProgressShown(); }, 20s, "the progress dialog to close"));
    EXPECT_TRUE(launcher.IsRunning()) << "a refused release keeps the launcher";
    const std::string main = WaitForWindow("Skyvault Launcher", 5s);
    ASSERT_FALSE(main.empty());
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();

    // The next start installs nothing in the launcher's place.
    CPeerProcess next;
    ASSERT_TRUE(StartLauncher(next));
    const std::string again = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(again.empty()) << next.ErrorOutput();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(next.Pid()) + "/exe"), m_game / "Orvix.exe");
    Output("xdotool windowactivate --sync " + again + " key Escape");
    EXPECT_EQ(next.Wait(20000), 0) << next.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "Orvix.exe"), installed);
    EXPECT_FALSE(fs::exists(m_game / "Orvix.exe_"));
    EXPECT_FALSE(fs::exists(m_game / "hostile-ran"));
    EXPECT_FALSE(fs::exists(m_game / "client.txt"));
}

// A new skin library that verifies against the launcher list but does not load: the
// launcher goes back to the one it replaced and opens its window as before.
TEST_F(LauncherE2ETest, NewSkinLibraryThatDoesNotLoadGivesWayToThePreviousOne) {
    const std::string skin1 = testing_support::ReadText(m_game / "Interface.dll");
    testing_support::CTempDir listed;
    testing_support::WriteText(listed / "Interface.dll", "not a library");
    fs::create_directories(m_game / "fix");
    ASSERT_EQ(testing_support::Run({ORVIX_PACK, "launcher-list", listed / "Interface.dll", "--out",
                                    m_game / "fix/OrvixVersionCheck.vck"}),
              0);
    fs::copy_file(listed / "Interface.dll", m_game / "Interface.dll_");
    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    publisher.WriteServerList("1.0");

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    EXPECT_EQ(testing_support::ReadText(m_game / "Interface.dll"), skin1);
    EXPECT_TRUE(Maps(launcher.Pid(), m_game / "Interface.dll"));
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
}

// The Debian package of this build, unpacked, as a player's system would hold it: its
// orvix starter makes the game folder on the first run, copies the launcher and the
// skin library into it, and the launcher opens its window with the publisher's regions.
TEST_F(LauncherE2ETest, PackagedStarterMakesTheGameFolderAndOpensTheWindow) {
    testing_support::CTempDir package, root, home;
    const testing_support::CRunResult cpack = testing_support::RunProgram(
        {ORVIX_CPACK, "--config", ORVIX_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", package.Path()});
    ASSERT_EQ(cpack.m_nCode, 0) << cpack.m_strOut << cpack.m_strErr;
    std::string deb;
    for (const auto& e : fs::directory_iterator(package.Path()))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty());
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/dpkg-deb", "-x", deb, root.Path()}).m_nCode, 0);

    testing_support::CPublisher publisher(8080);
    ASSERT_TRUE(publisher.IsUp());
    publisher.WriteServerList("1.0");
    const std::string game = home / "Games/Skyvault/";
    CPeerProcess starter;
    ASSERT_TRUE(starter.Start({"/usr/bin/env", "-u", "ORVIX_GAME_DIR", "HOME=" + home.Path(),
                               root / "usr/bin/orvix"},
                              home / "stderr.log"));
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << starter.ErrorOutput();
    EXPECT_TRUE(fs::exists(game + "Orvix.exe"));
    EXPECT_TRUE(fs::exists(game + "Interface.dll"));
    EXPECT_TRUE(fs::exists(game + "Config.ini")) << "the launcher runs in the game folder";
    std::this_thread::sleep_for(300ms);
    Shot("packaged-first-run");
    Output("xdotool windowactivate --sync " + main + " key Escape");
    EXPECT_EQ(starter.Wait(20000), 0) << starter.ErrorOutput();
}

}  // namespace
