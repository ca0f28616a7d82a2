// The faults a player sees, through the real "Orvix.exe" on a private X server: each
// row puts one fault in the way, the player presses Start and answers every box, the
// progress dialog closes and the launcher stays with its window; then the fault goes
// away and the next Start completes the update. The whole-job table (orvix-job) has
// every fault with its texts; these rows show that the real windows behave the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/gui/Snapshot.h"
#include "tests/app/XdoTool.h"
#include "tests/net/PeerProcess.h"
#include "tests/patch/PrivateMounts.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/RowWorld.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

namespace {

// Namespace-scope constants are initialised before main, so the process enters its private network
// before a test starts. The order matters: initialisation runs top to bottom, and the && below
// tries the mounts only once the network is in place. That makes g_inPrivateMounts alone enough
// for the check in SetUp.
const bool g_inPrivateNetwork = EnterPrivateNetwork();
const bool g_inPrivateMounts = g_inPrivateNetwork && EnterPrivateMounts();

using xdo::Output;
using xdo::Windows;

struct CE2ERow {
    std::string name;
    CRowOptions options;
    uint64_t diskBytes = 0;
    std::function<void(CRowState&)> arrange;
    std::function<void(CRowState&)> clear;
    size_t boxes = 0;  // boxes the player answers, while the dialog shows and after it
    // The box that tells why the job failed comes after the dialog has closed, over the
    // main window.
    bool failureBoxAfterClose = false;
    // The boxes come at start-up, before the main window (no server list): the player
    // ends that launcher, and the next start of it gets past the fault.
    bool atStartUp = false;
};

class LauncherFaultE2ETest : public testing::Test {
protected:
    // The publisher and folders are built as members before this runs. The release written here is
    // also the reference: at the end of each row RunRow compares the player's game folder with
    // m_release.
    void SetUp() override {
        if (!g_inPrivateMounts) GTEST_SKIP() << "needs private network and mount namespaces (root)";
        std::string error;
        ASSERT_TRUE(m_display.Start(1024, 768, &error)) << error;
        // Child processes inherit this variable. A runtime folder has to be private to its user,
        // hence the mode 0700 set next.
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::chmod(m_runtime.Path().c_str(), 0700);
        fs::create_directories(ORVIX_SHOT_DIR);
        ASSERT_TRUE(m_publisher.IsUp());
        WriteGameRelease(m_release.Path(), "v2");
        m_publisher.PublishRelease(m_release.Path());
        // These are the same bytes that RunRow copies into the game folder, so the published
        // launcher and the installed one are identical.
        m_publisher.PublishLauncherFiles(
            {{"Orvix.exe", ReadText(std::string(ORVIX_LAUNCHER_DIR) + "/Orvix.exe")},
             {"Interface.dll", ReadText(std::string(ORVIX_LAUNCHER_DIR) + "/Interface.dll")}});
    }

    // exec replaces the shell, so IsRunning and Wait on the peer process concern the launcher
    // itself. `game` must end in a slash and hold no single quote. The log goes one level up,
    // outside the folder that is later compared with the release.
    bool StartLauncher(CPeerProcess& launcher, const std::string& game) {
        return launcher.Start({"/bin/sh", "-c", "cd '" + game + "' && exec ./Orvix.exe"},
                              game + "../launcher-stderr.log");
    }

    // Answers one visible box (a window named as the application, other than the
    // progress dialog `dialog`) and waits until it has gone; false when there is none.
    bool AnswerOneBox(const std::string& dialog) {
        // Boxes and the progress dialog share one title, so only the window id tells them apart.
        // At most one box is answered per call, and the caller's polling loop comes back for the
        // next.
        for (const std::string& id : Windows("Orvix")) {
            if (id == dialog) continue;
            Output("xdotool windowactivate --sync " + id + " key --clearmodifiers Return");
            // Without this wait the next poll could find the same box still closing and count it
            // twice.
            WaitUntil(
                [&] {
                    const auto now = Windows("Orvix");
                    return std::find(now.begin(), now.end(), id) == now.end();
                },
                5s, "the answered box to close");
            return true;
        }
        return false;
    }

    // Presses Start in the main window `main`.
    void PressStart(const std::string& main) {
        // The click is aimed at a screen position, not at a window id, so the main window has to
        // be in front; the pause gives it time to get there.
        Output("xdotool windowactivate --sync " + main);
        std::this_thread::sleep_for(300ms);
        xdo::ClickStart(main);
    }

    std::string WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) {
        return xdo::WaitForWindow(name, timeout);
    }

    // Takes the whole 1024 x 768 screen. The captured surface belongs to this method and is
    // destroyed here. A failed ASSERT returns from Shot only, and the row goes on.
    void Shot(const std::string& name) {
        cairo_surface_t* s = m_display.Capture(0, 0, 1024, 768);
        ASSERT_NE(s, nullptr);
        gui::WriteSnapshot(s, fs::path(ORVIX_SHOT_DIR) / (name + ".png"));
        cairo_surface_destroy(s);
    }

    void RunRow(const CE2ERow& row, int id);

    // The centre of `window` on the screen.
    static void Centre(const std::string& window, int& x, int& y) {
        int width = 0, height = 0;
        xdo::Position(window, x, y);
        const std::string geometry = Output("xdotool getwindowgeometry " + window);
        const size_t at = geometry.find("Geometry: ");
        if (at != std::string::npos)
            std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
        x += width / 2;
        y += height / 2;
    }

    CVirtualDisplay m_display;
    CTempDir m_runtime;
    CPublisher m_publisher;
    CTempDir m_release;
};

void LauncherFaultE2ETest::RunRow(const CE2ERow& row, int id) {
    SCOPED_TRACE(row.name);
    using Clock = std::chrono::steady_clock;
    CRowState state(m_publisher, id, row.options);
    if (row.diskBytes) {
        state.disk = std::make_unique<CSmallDisk>(state.world.Base(), row.diskBytes);
        ASSERT_TRUE(state.disk->IsUp());
    }
    state.world.Install();
    const std::string& game = state.world.Game();
    for (const char* name : {"Orvix.exe", "Interface.dll"})
        fs::copy_file(fs::path(ORVIX_LAUNCHER_DIR) / name, game + name,
                      fs::copy_options::overwrite_existing);
    if (row.arrange) row.arrange(state);
    const std::string shot = "fault-" + std::to_string(id);

    CPeerProcess launcher;
    ASSERT_TRUE(StartLauncher(launcher, game));
    size_t answered = 0;
    const auto start = Clock::now();
    if (row.atStartUp) {
        std::string main;
        WaitUntil(
            [&] {
                const auto found = Windows("Skyvault Launcher");
                if (!found.empty()) {
                    main = found.front();
                    return true;
                }
                if (answered == 0 && !Windows("Orvix").empty()) Shot(shot + "-box");
                if (AnswerOneBox("")) ++answered;
                return false;
            },
            60s, "the main window past the boxes");
        ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
        EXPECT_EQ(answered, row.boxes);
        std::this_thread::sleep_for(500ms);
        Shot(shot + "-window");
        Output("xdotool windowactivate --sync " + main + " key Escape");
        EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
        if (row.clear) row.clear(state);
        ASSERT_TRUE(StartLauncher(launcher, game));
    }
    const std::string main = WaitForWindow("Skyvault Launcher", 30s);
    ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
    PressStart(main);

    if (!row.atStartUp) {
        const std::string dialog = WaitForWindow("Orvix", 10s);
        ASSERT_FALSE(dialog.empty()) << "the progress dialog";
        bool dialogClosed = false;
        Clock::time_point closedAt;
        size_t answeredAfterClose = 0;
        int offCentre = 0;  // how far the boxes after the close were from the main window's centre
        const bool closed = WaitUntil(
            [&] {
                const auto shown = Windows("Orvix");
                const bool up = std::find(shown.begin(), shown.end(), dialog) != shown.end();
                if (!up && !dialogClosed) {
                    dialogClosed = true;
                    closedAt = Clock::now();
                }
                const size_t boxesShown = shown.size() - (up ? 1 : 0);
                if (boxesShown > 0 && answered == 0) Shot(shot + "-box");
                if (boxesShown > 0 && dialogClosed) {
                    int bx = 0, by = 0, mx = 0, my = 0;
                    Centre(shown.front(), bx, by);
                    Centre(main, mx, my);
                    offCentre = std::max({offCentre, std::abs(bx - mx), std::abs(by - my)});
                }
                if (AnswerOneBox(dialog)) {
                    ++answered;
                    answeredAfterClose += dialogClosed;
                    return false;
                }
                // The box of the failure follows the dialog's close: a moment for it.
                return dialogClosed && (answered >= row.boxes || Clock::now() - closedAt > 3s);
            },
            90s, "the progress dialog to close and its boxes");
        ASSERT_TRUE(closed);
        if (row.failureBoxAfterClose) {
            EXPECT_GE(answeredAfterClose, 1u) << "the failure's box comes after the dialog";
            EXPECT_LE(offCentre, 40) << "centred on the main window";
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(answered, row.boxes);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(launcher.IsRunning()) << "a failed job keeps the launcher";
        EXPECT_FALSE(Windows("Skyvault Launcher").empty());
        EXPECT_FALSE(fs::exists(game + "client.txt"));
        std::printf("| %s | %zu box(es) answered | dialog closed after %.1f s, launcher open |\n",
                    row.name.c_str(), answered, seconds);
        Shot(shot + "-after");
        if (row.clear) row.clear(state);
        PressStart(main);
    } else {
        std::printf("| %s | %zu box(es) before the window | Start has no region |\n",
                    row.name.c_str(), answered);
    }
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(game + "client.txt"); }, 60s,
                          "the game client after the fault went away"))
        << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
    std::string differs;
    EXPECT_TRUE(SameTree(m_release.Path(), game, &differs)) << differs;
}

TEST_F(LauncherFaultE2ETest, PlayerSeesTheFaultAndTheNextStartCompletes) {
    std::vector<CE2ERow> rows;
    CE2ERow row;
    row.name = "catalogue answered with 404";
    row.arrange = [](CRowState& s) {
        s.world.Web().SetFault("/sv/Compress.fix", CFaultyWeb::Fault::Status404);
    };
    row.clear = [](CRowState& s) {
        s.world.Web().SetFault("/sv/Compress.fix", CFaultyWeb::Fault::None);
    };
    row.boxes = 31;
    rows.push_back(row);

    row = {};
    row.name = "patch server refuses the login";
    row.options.ftpHost = "127.0.0.100";
    row.arrange = [](CRowState& s) {
        CFtpScript script;
        script.fault = CFtpScript::Fault::RefuseLogin;
        s.StartScriptedPatchServer(script, 1 << 30);
    };
    row.clear = [](CRowState& s) { s.EndScriptedFault(); };
    row.boxes = 1;
    row.failureBoxAfterClose = true;
    rows.push_back(row);

    row = {};
    row.name = "package missing on the patch server";
    row.arrange = [](CRowState& s) {
        s.note = s.world.FtpTree() + kPackageFolder + "/" + s.world.Packages()[1];
        fs::rename(s.note, s.world.Dir() / "held-package");
    };
    row.clear = [](CRowState& s) { fs::rename(s.world.Dir() / "held-package", s.note); };
    row.boxes = 1;  // which package the patch server would not give
    row.failureBoxAfterClose = true;
    rows.push_back(row);

    row = {};
    row.name = "package damaged on the patch server";
    row.arrange = [](CRowState& s) { s.DamageFirstPackage(); };
    row.clear = [](CRowState& s) { s.RepairFirstPackage(); };
    row.boxes = 2;
    rows.push_back(row);

    row = {};
    row.name = "disk full while the files unpack";
    row.options.diskFolder = "disk";
    row.diskBytes = 64 << 20;
    row.arrange = [](CRowState& s) {
        uint64_t packages = 0;
        for (const std::string& name : s.world.Packages())
            packages += (fs::file_size(s.world.FtpTree() + kPackageFolder + "/" + name) + 4095) /
                        4096 * 4096;
        WriteText(s.world.Base() + "filler",
                  std::string(s.disk->Free() - packages - 100 * 1024, 'f'));
    };
    row.clear = [](CRowState& s) { fs::remove(s.world.Base() + "filler"); };
    row.boxes = 1;
    rows.push_back(row);

    row = {};
    row.name = "region web server's name does not resolve";
    row.atStartUp = true;
    row.arrange = [](CRowState& s) {
        std::string list = s.world.ServerList("1.0");
        list.replace(list.find("HTTPURL=") + 8, std::string::npos, "http://region.invalid\r\n");
        WriteText(s.world.Game() + "Config.ini", list);
    };
    row.clear = [](CRowState& s) { s.world.WriteInstalledConfig(); };
    row.boxes = 2;
    rows.push_back(row);

    std::printf("\n| fault | what the player answered | then |\n|---|---|---|\n");
    for (size_t i = 0; i < rows.size(); ++i) RunRow(rows[i], static_cast<int>(i + 1));
}

// Every packet to `address` dropped on the way out of this test's network namespace, as a
// firewall that swallows them would: a connection there neither succeeds nor is refused.
class CDroppedAddress {
public:
    explicit CDroppedAddress(const std::string& address) {
        m_bUp = std::system(
                    ("nft add table ip e2e_drop && "
                     "nft add chain ip e2e_drop out '{ type filter hook output priority 0; }' && "
                     "nft add rule ip e2e_drop out ip daddr " +
                     address + " drop")
                        .c_str()) == 0;
    }
    ~CDroppedAddress() { (void)std::system("nft delete table ip e2e_drop 2>/dev/null"); }
    CDroppedAddress(const CDroppedAddress&) = delete;
    CDroppedAddress& operator=(const CDroppedAddress&) = delete;
    bool IsUp() const { return m_bUp; }

private:
    bool m_bUp = false;
};

// The region's web server swallows every packet. The window that says the launcher is
// connecting comes within a second; a second launcher raises it. Waiting it out (six
// tries of ten seconds: about a minute) ends the refresh with its boxes and then the
// main window; Escape in it ends the launcher at once, without a main window.
TEST_F(LauncherFaultE2ETest, UnansweringPublisherShowsTheConnectingWindowAtOnce) {
    using Clock = std::chrono::steady_clock;
    const std::string connectingName = "Connecting to the publisher...";
    struct Row {
        const char* name;
        bool cancel;
    };
    const Row rows[] = {{"waited out, about a minute", false}, {"cancelled with Escape", true}};
    CDroppedAddress dropped("127.0.0.50");
    ASSERT_TRUE(dropped.IsUp()) << "nft could not set the drop rule";
    std::printf("\n| publisher drops every packet | window after | then |\n|---|---|---|\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRowState state(m_publisher, 20 + static_cast<int>(&row - rows), {});
        state.world.Install();
        const std::string& game = state.world.Game();
        for (const char* name : {"Orvix.exe", "Interface.dll"})
            fs::copy_file(fs::path(ORVIX_LAUNCHER_DIR) / name, game + name,
                          fs::copy_options::overwrite_existing);
        std::string list = state.world.ServerList("1.0");
        list.replace(list.find("HTTPURL=") + 8, std::string::npos, "http://127.0.0.50\r\n");
        WriteText(game + "Config.ini", list);

        CPeerProcess launcher;
        const auto start = Clock::now();
        ASSERT_TRUE(StartLauncher(launcher, game));
        const std::string connecting = WaitForWindow(connectingName, 5s);
        ASSERT_FALSE(connecting.empty()) << launcher.ErrorOutput();
        const double shownAfter = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LE(shownAfter, 1.0) << "the window came late";
        EXPECT_TRUE(Windows("Skyvault Launcher").empty());
        Shot("connecting-" + std::to_string(&row - rows));

        if (row.cancel) {
            Output("xdotool windowactivate --sync " + connecting + " key --clearmodifiers Escape");
            // A box after the cancel, or a main window, would hold the launcher.
            EXPECT_EQ(launcher.Wait(5000), 0) << launcher.ErrorOutput();
            std::printf("| %s | %.1f s | launcher ended |\n", row.name, shownAfter);
            continue;
        }

        // A second launcher finds the first one answering: it hands over and ends at once.
        CPeerProcess second;
        ASSERT_TRUE(second.Start({"/usr/bin/env", "ORVIX_TRACE=1", "/bin/sh", "-c",
                                  "cd '" + game + "' && exec ./Orvix.exe"},
                                 game + "../second-stderr.log"));
        const auto asked = Clock::now();
        EXPECT_EQ(second.Wait(10000), 0);
        EXPECT_LT(Clock::now() - asked, 3s) << "the second launcher waited for an answer";
        EXPECT_EQ(second.ErrorOutput().find("did not answer"), std::string::npos)
            << second.ErrorOutput();
        EXPECT_EQ(Output("xdotool getactivewindow"), connecting)
            << "the connecting window is raised";

        // The refresh ends with the tries' box; the main window follows the boxes.
        const bool boxed =
            WaitUntil([] { return !Windows("Orvix").empty(); }, 80s, "the first box");
        const double refreshEnd = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_TRUE(boxed) << launcher.ErrorOutput();
        EXPECT_LE(refreshEnd, 70.0);
        EXPECT_GE(refreshEnd, 50.0) << "six tries of ten seconds each";
        size_t answered = 0;
        std::string main;
        WaitUntil(
            [&] {
                const auto found = Windows("Skyvault Launcher");
                if (!found.empty()) main = found.front();
                if (main.empty() && AnswerOneBox("")) ++answered;
                return !main.empty();
            },
            20s, "the main window past the boxes");
        ASSERT_FALSE(main.empty()) << launcher.ErrorOutput();
        EXPECT_EQ(answered, 2u);
        EXPECT_TRUE(Windows(connectingName).empty())
            << "the connecting window went with the refresh";
        Output("xdotool windowactivate --sync " + main + " key Escape");
        EXPECT_EQ(launcher.Wait(20000), 0) << launcher.ErrorOutput();
        std::printf(
            "| %s | %.1f s | refresh ended after %.1f s, %zu boxes, then the main window |\n",
            row.name, shownAfter, refreshEnd, answered);
    }
}

}  // namespace
