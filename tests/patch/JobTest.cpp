// Whole update jobs against a real web server and a real FTP server on loopback, with
// releases made by orvix-pack, from Config.ini to the started game client. The test
// process runs in a network namespace of its own, where the patch server can take the
// launcher's fixed FTP port 21.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "config/ConfigKeys.h"
#include "config/ServerList.h"
#include "formats/DigestCache.h"
#include "formats/MD5.h"
#include "patch/PatchLocations.h"
#include "patch/PendingLauncherFiles.h"
#include "patch/UpdateManager.h"
#include "tests/net/FaultPeer.h"
#include "tests/support/Noise.h"
#include "tests/net/PeerProcess.h"
#include "tests/net/TestServers.h"
#include "tests/patch/GameFolder.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/support/WaitUntil.h"

using namespace testing_support;
using testing_support::CFaultPeer;
using testing_support::CPeerConnection;
using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WaitUntil;
using testing_support::WriteText;
using Kind = gui::RecordedEvent::Kind;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

// Joins the job's worker within `timeout`. A worker that does not end would go on
// using this test's objects, so nothing can continue: the test program ends here, with
// the failure named.
void JoinWorker(CUpdateManager& manager, std::chrono::milliseconds timeout = 60s) {
    auto joined = std::async(std::launch::async, [&] { manager.WaitForWorker(); });
    if (WaitUntil([&] { return joined.wait_for(0s) == std::future_status::ready; }, timeout,
                  "the job's worker thread to end"))
        return;
    std::fflush(stdout);
    std::_Exit(1);
}

// The headless runner's lines until it ends its output, or until `stop` returns true
// for a line. The runner may be silent for at most `silence` at a time, and the whole
// run has `timeout`.
std::vector<std::string> ReadRunnerLines(testing_support::CPeerProcess& job,
                                         const std::function<bool(const std::string&)>& stop = {},
                                         std::chrono::milliseconds timeout = 120s,
                                         std::chrono::milliseconds silence = 60s) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> lines;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            ADD_FAILURE() << "timed out after " << timeout.count()
                          << " ms waiting for the headless runner to end its output";
            break;
        }
        const auto wait = std::min(left, silence);
        const auto asked = Clock::now();
        std::string line;
        if (!job.ReadLine(line, static_cast<int>(wait.count()))) {
            // ReadLine gives up at the end of the output or at its time limit.
            if (Clock::now() - asked < wait - 100ms) break;
            if (wait < silence) continue;  // the whole run's time is up: reported above
            ADD_FAILURE() << "timed out after " << silence.count()
                          << " ms waiting for the headless runner's next line";
            break;
        }
        lines.push_back(line);
        if (stop && stop(line)) break;
    }
    return lines;
}

using testing_support::Noise;

// A game release: a few files in nested folders; the map spans three packages.
void WriteRelease(const std::string& root, const std::string& salt) {
    fs::create_directories(root + "data/maps");
    WriteText(root + "Skyvault.dat", "client data " + salt);
    WriteText(root + "data/maps/map01.dat", Noise(300000, static_cast<uint32_t>(salt.size() * 31 + salt[1])));
    WriteText(root + "data/ui.cfg", "ui " + salt);
}

class JobTest : public CGameFolderTest {
protected:
    void SetUp() override {
        if (!g_inPrivateNetwork) GTEST_SKIP() << "needs a private network namespace (root)";
        ASSERT_TRUE(m_publisher.IsUp());
        WriteText(m_game / "Orvix.exe", "launcher v1");
        WriteText(m_game / "Interface.dll", "skin v1");
        m_publisher.WriteServerList("1.0");
        m_publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"}, {"Interface.dll", "skin v1"}});
    }

    void TearDown() override {
        if (!HasFailure()) return;
        for (const std::string& line : Lines(true)) std::printf("  | %s\n", line.c_str());
    }

    // Start-up and Start as the main window does them, then waits for the job to end.
    void StartAndWait(CUpdateManager& manager, int timeoutMs = 120000) {
        PrepareStart(manager);
        m_rec.Clear();
        manager.StartUpdate(false, &m_progress);
        WaitForEnd(manager, timeoutMs);
    }

    // Start-up, then Start's steps up to the job.
    void PrepareStart(CUpdateManager& manager) {
        manager.SetPublisherUrl(m_publisher.Url());
        const int serverId = cfg::Read(cfg::kServerId);
        ASSERT_EQ(manager.RefreshServerList(), 1);
        cfg::CServerList list;
        ASSERT_TRUE(list.LoadServerList([](const std::string& s) { return int(s.size()); }));
        cfg::Write(cfg::kServerId, serverId);
        list.InitialSelection(serverId);
        const ServerInfo* s = list.Server(list.ChosenRegion());
        ASSERT_NE(s, nullptr);
        manager.SetLaunchServer(s->ftpUrl, s->ftpId, s->ftpPassword, s->serverIp, s->serverPort,
                                s->httpUrl, s->serverIpEx);
    }

    // The job has ended when it closed the progress dialog or the launcher.
    void WaitForEnd(CUpdateManager& manager, int timeoutMs) {
        const bool ended = WaitUntil(
            [&] {
                for (const auto& e : m_rec.Events())
                    if (e.kind == Kind::Close || (e.kind == Kind::Send && e.msg == gui::WM_CLOSE))
                        return true;
                return false;
            },
            std::chrono::milliseconds(timeoutMs), "the job to close the dialog or the launcher");
        if (!ended) manager.StopUpdate();
        JoinWorker(manager);
    }

    // The recorded events as text lines; progress posts only when asked for.
    std::vector<std::string> Lines(bool withProgress = false) const {
        std::vector<std::string> lines;
        for (const auto& e : m_rec.Events()) {
            switch (e.kind) {
                case Kind::Status: lines.push_back("status: " + e.text); break;
                case Kind::Box: lines.push_back("box: " + e.text); break;
                case Kind::Percent: lines.push_back("percent: " + std::to_string(e.wParam)); break;
                case Kind::Close: lines.push_back("close dialog"); break;
                case Kind::Send:
                    lines.push_back(e.msg == gui::WM_CLOSE ? "close launcher" : "send");
                    break;
                case Kind::Post:
                    if (withProgress && e.msg == gui::WM_UPDATE_PROGRESS)
                        lines.push_back("progress: " + std::to_string(e.wParam) + " " +
                                        std::to_string(e.lParam));
                    break;
            }
        }
        return lines;
    }

    std::vector<std::string> StatusesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.rfind("status: " + prefix, 0) == 0) found.push_back(line.substr(8));
        return found;
    }

    bool SameTree(const std::string& a, const std::string& b) {
        for (auto& e : fs::recursive_directory_iterator(a)) {
            const std::string rel = fs::relative(e.path(), a);
            if (e.is_regular_file() && ReadText(e.path()) != ReadText(b + rel)) {
                ADD_FAILURE() << rel << " differs: " << ReadText(b + rel).substr(0, 40);
                return false;
            }
        }
        return true;
    }

    CPublisher m_publisher;
    CTempDir m_src;
};

TEST_F(JobTest, OutdatedInstallationIsUpdatedAndLaunched) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");

    CUpdateManager manager;
    StartAndWait(manager);

    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
    EXPECT_FALSE(fs::exists(m_game / "_Temp"));
    EXPECT_EQ(cfg::Read(cfg::kUpdate), 1);
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    EXPECT_EQ(ClientFolder() + "/", m_game.Path());

    const auto downloads = StatusesStartingWith("(");
    ASSERT_FALSE(downloads.empty());
    const std::string total = std::to_string(downloads.size());
    for (size_t i = 0; i < downloads.size(); ++i)
        EXPECT_EQ(downloads[i].rfind("(" + std::to_string(i + 1) + "/" + total + ") Downloading...", 0), 0u)
            << downloads[i];
    EXPECT_EQ(Lines().back(), "close launcher");
    // One login for the launcher files and all the packages: the second Connect of the
    // job keeps the connection.
    EXPECT_GE(downloads.size(), 3u);
    EXPECT_EQ(m_publisher.FtpLogins(), 1);
}

// One whole job on a one-file release, event by event: the texts, boxes and progress
// messages that each stage of the job gives, in the order the stages run.
TEST_F(JobTest, FullJobGivesTheExpectedSequence) {
    fs::create_directories(m_src / "data");
    WriteText(m_src / "data/map.dat", "hello map");
    m_publisher.PublishRelease(m_src.Path());
    std::vector<std::string> packages;
    for (auto& e : fs::directory_iterator(m_publisher.Packages())) packages.push_back(e.path().filename());
    ASSERT_EQ(packages.size(), 1u);
    const std::string package = packages[0];
    auto size = [](const std::string& path) { return std::to_string(fs::file_size(path)); };
    const std::string packageSize = size(m_publisher.Packages() + "/" + package);

    CUpdateManager manager;
    StartAndWait(manager);

    const std::vector<std::string> expected = {
        // Start: the dialog shown at 0 with an empty text.
        "status: ",
        "percent: 0",
        // The three control files, one (0, length) each as they are saved.
        "status: Make update file list",
        "progress: 0 " + size(m_publisher.m_web / "sv/Compress.fix"),
        "progress: 0 " + size(m_publisher.m_web / "sv/VersionCheck.vck"),
        "progress: 0 " + size(m_publisher.m_web / "sv/OrvexVersionCheck.vck"),
        // Self-update: the launcher's entry is announced, and both files are current.
        "progress: 0 5",
        "progress: 5 5",
        "progress: 5 5",
        // Comparison: every catalogue entry announced with the share gone through, the
        // folder entry (no ".") too, and the end.
        "status: Version Checking",
        "status: Checking data",
        "progress: 0 2",
        "status: Checking map.dat",
        "progress: 1 2",
        "progress: 2 2",
        // The one package: before its one block, the end.
        "status: (1/1) Downloading..." + package,
        "progress: 0 " + packageSize,
        "progress: " + packageSize + " " + packageSize,
        // Extraction: one file begun of one, after its one block.
        "status: Decompressing Files",
        "progress: 1 1",
        // Completion: the text, the dialog closed before and after the launch, the
        // launcher closed.
        "status: Install Completed",
        "close dialog",
        "close dialog",
        "close launcher",
    };
    EXPECT_EQ(Lines(true), expected);
    // What the progress counts, for the dialog's figures: nothing of the control files,
    // the entries of the check, the bytes of all packages, nothing of the extraction.
    std::vector<std::string> scopes;
    for (const auto& s : m_progress.Scopes())
        scopes.push_back(std::to_string(static_cast<int>(s.scope)) + " " +
                         std::to_string(s.before) + " " + std::to_string(s.all));
    EXPECT_EQ(scopes, (std::vector<std::string>{"0 0 0", "1 0 0", "2 0 " + packageSize, "0 0 0"}));
    EXPECT_EQ(ReadText(m_game / "data/map.dat"), "hello map");
    EXPECT_EQ(m_launches, (std::vector<std::string>{m_game / "Skyvault.exe", "127.0.0.1:7000"}));
}

TEST_F(JobTest, CurrentInstallationLaunchesWithoutFetching) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");

    CUpdateManager manager;
    StartAndWait(manager);
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: All File's Version OK!"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: No Update files"), lines.end());
    EXPECT_TRUE(StatusesStartingWith("(").empty());
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    EXPECT_EQ(cfg::Read(cfg::kUpdate), 1);

    // The next start finds the same version completed: Start goes straight to the launch.
    CUpdateManager next;
    fs::remove(m_game / "client.txt");
    m_launches.clear();
    StartAndWait(next);
    EXPECT_TRUE(next.m_bUpToDate);
    EXPECT_TRUE(StatusesStartingWith("").empty());
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
}

// The files a job installs are recorded in the digest cache, and a later check takes
// their digests from it without reading them; a repair reads them all. Shown with a
// cache that vouches for a file damaged behind it (the records made trusted, as 2 s
// later, and the damaged file's record given its new status and the release's digest).
TEST_F(JobTest, DigestCacheAnswersTheNextCheckButNotARepair) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    CUpdateManager manager;
    StartAndWait(manager);
    ASSERT_TRUE(SameTree(m_src.Path(), m_game.Path()));

    const std::string cachePath = m_game.Path() + "fix/Digest.cache";
    std::vector<CDigestCache::CRecord> records;
    ASSERT_TRUE(CDigestCache::ReadAll(cachePath, m_game.Path(), records));
    auto hex = [](const uint8_t (&digest)[16]) {
        std::string text;
        for (uint8_t b : digest) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        return text;
    };
    auto recordOf = [&](const std::string& path) -> CDigestCache::CRecord* {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        for (auto& r : records)
            if (r.status.inode == st.st_ino && r.status.device == static_cast<uint64_t>(st.st_dev))
                return &r;
        return nullptr;
    };
    for (const char* name : {"Skyvault.dat", "data/maps/map01.dat", "data/ui.cfg"}) {
        SCOPED_TRACE(name);
        const CDigestCache::CRecord* record = recordOf(m_game.Path() + name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(hex(record->digest), GetFileMD5(m_game.Path() + name));
    }

    const std::string damaged = m_game.Path() + "data/ui.cfg";
    const std::string good = GetFileMD5(damaged);
    CDigestCache::CRecord* lie = recordOf(damaged);
    ASSERT_NE(lie, nullptr);
    WriteText(damaged, "ui v1");
    struct stat st {};
    ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
    lie->status = CDigestCache::StatusOf(st);
    CDigestCache forged(cachePath, m_game.Path());
    ASSERT_TRUE(forged.Begin());
    for (auto& r : records) {
        r.writtenNs = std::max(r.status.mtimeNs, r.status.ctimeNs) + 3 * CDigestCache::kRacyNs;
        if (&r == lie)
            for (size_t i = 0; i < 16; ++i)
                r.digest[i] = static_cast<uint8_t>(std::stoi(good.substr(2 * i, 2), nullptr, 16));
        forged.Add(r);
    }
    ASSERT_TRUE(forged.Commit());

    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair" : "check");
        fs::remove(m_game / "client.txt");
        m_launches.clear();
        CUpdateManager next;
        PrepareStart(next);
        next.m_bUpToDate = false;  // as a start after a new release
        next.m_bRepair = repair;
        m_rec.Clear();
        next.StartUpdate(false, &m_progress);
        WaitForEnd(next, 120000);
        EXPECT_EQ(StatusesStartingWith("(").empty(), !repair);
        EXPECT_EQ(ReadText(damaged) == "ui v1", !repair);
        EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    }
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
}

TEST_F(JobTest, FailedJobResumesWithTheMissingPackagesOnly) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    std::vector<std::string> packages;
    for (auto& e : fs::directory_iterator(m_publisher.Packages())) packages.push_back(e.path().filename());
    std::sort(packages.begin(), packages.end());
    ASSERT_GE(packages.size(), 3u);
    // The second package is missing on the server for the first job.
    const std::string held = m_publisher.m_ftp / "held";
    fs::rename(m_publisher.Packages() + "/" + packages[1], held);

    CUpdateManager manager;
    StartAndWait(manager);
    const auto first = StatusesStartingWith("(");
    ASSERT_GE(first.size(), 6u);
    // Five attempts with the same text, then the job ends; nothing is installed.
    EXPECT_EQ(std::count(first.begin(), first.end(), first[1]), 5);
    EXPECT_EQ(Lines().back(), "close dialog");
    // The box that tells why comes once the dialog has closed, not beside it.
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string>{
            "close dialog", "box: Can not download " + packages[1] + " from the patch server.",
            "close dialog"}));
    EXPECT_TRUE(m_launches.empty());
    EXPECT_FALSE(fs::exists(m_game / "data/maps/map01.dat"));
    EXPECT_TRUE(fs::exists(m_game / ("_Temp/" + packages[0])));

    fs::rename(held, m_publisher.Packages() + "/" + packages[1]);
    StartAndWait(manager);
    const auto second = StatusesStartingWith("(");
    const std::string total = std::to_string(packages.size() - 1);
    ASSERT_EQ(second.size(), packages.size() - 1);
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(second[i], "(" + std::to_string(i + 1) + "/" + total + ") Downloading..." +
                                 packages[i + 1]);
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
}

// Only a package of exactly its listed size counts as complete in _Temp: one that is
// shorter or longer (here filled with bytes that are no package) is fetched again.
TEST_F(JobTest, PackageOfAnotherSizeInTempIsFetchedAgain) {
    fs::create_directories(m_src / "data");
    WriteText(m_src / "data/map.dat", "hello map");
    m_publisher.PublishRelease(m_src.Path());
    std::vector<std::string> packages;
    for (auto& e : fs::directory_iterator(m_publisher.Packages())) packages.push_back(e.path().filename());
    ASSERT_EQ(packages.size(), 1u);
    const size_t listed = fs::file_size(m_publisher.Packages() + "/" + packages[0]);
    fs::create_directories(m_game / "data");

    for (const size_t size : {listed - 1, listed + 1}) {
        SCOPED_TRACE(size);
        fs::remove(m_game / "Config.ini");  // no completed mark: Start runs a job
        WriteText(m_game / "data/map.dat", "old map");
        fs::create_directories(m_game / "_Temp");  // completion deleted it
        WriteText(m_game / ("_Temp/" + packages[0]), std::string(size, 'x'));
        m_launches.clear();
        fs::remove(m_game / "client.txt");
        CUpdateManager manager;
        StartAndWait(manager);
        EXPECT_EQ(StatusesStartingWith("("),
                  std::vector<std::string>{"(1/1) Downloading..." + packages[0]});
        EXPECT_EQ(ReadText(m_game / "data/map.dat"), "hello map");
        EXPECT_TRUE(m_rec.Boxes().empty()) << testing::PrintToString(m_rec.Boxes());
        EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    }
}

// The self-update gives up after 30 listed files in a row could not be fetched; a file
// that is current or fetched in between starts the count again.
TEST_F(JobTest, SelfUpdateEndsOnlyAfterThirtyFailuresInARow) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    WriteText(m_publisher.m_ftp / "patch/Orvix.cfg", "settings v2");
    MakeReadable(m_publisher.m_ftp.Path());
    auto digest = [this](const std::string& text) {
        WriteText(m_game / "digest.tmp", text);
        const std::string d = GetFileMD5(m_game / "digest.tmp");
        fs::remove(m_game / "digest.tmp");
        return d;
    };
    // Files that the patch server does not have.
    auto missing = [](int from, int count) {
        std::string lines;
        for (int i = from; i < from + count; ++i)
            lines += "\\missing" + std::to_string(i) + ".dat\n0123456789abcdef0123456789abcdef\n";
        return lines;
    };
    const std::string current = "\\Orvix.exe\n" + digest("launcher v1") + "\n";
    const std::string fetched = "\\Orvix.cfg\n" + digest("settings v2") + "\n";
    const struct Row {
        const char* name;
        std::string list;
        bool stageFails;
    } rows[] = {
        {"a current file between 29 and 29 failures", missing(1, 29) + current + missing(30, 29),
         false},
        {"a fetched file between 29 and 29 failures", missing(1, 29) + fetched + missing(30, 29),
         false},
        {"30 failures in a row end the stage", missing(1, 30) + fetched, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(m_game / "Config.ini");
        WriteText(m_game / "Orvix.cfg", "settings v1");
        WriteText(m_publisher.m_web / "sv/OrvexVersionCheck.vck", row.list);
        MakeReadable(m_publisher.m_web.Path());
        m_launches.clear();
        CUpdateManager manager;
        StartAndWait(manager);
        const auto boxes = m_rec.Boxes();
        if (row.stageFails) {
            EXPECT_EQ(boxes, std::vector<std::string>{"Orvix File Download Fail!"});
            EXPECT_TRUE(m_launches.empty());
            EXPECT_EQ(ReadText(m_game / "Orvix.cfg"), "settings v1");  // never tried
            EXPECT_TRUE(StatusesStartingWith("Version Checking").empty());
        } else {
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
            EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
        }
        EXPECT_EQ(StatusesStartingWith("Downloading missing").size(), row.stageFails ? 30u : 58u);
    }
}

// However a launcher-list name spells the launcher, its skin library or the game
// client, it gets their rules: the launcher's files are fetched beside the running ones
// and installed only at the next start, once they verify, and none of the three is ever
// taken without a digest.
TEST_F(JobTest, LauncherListNamesOfTheRunningFilesGetTheirRulesHoweverSpelt) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    const std::string client = ReadText(m_game / "Skyvault.exe");
    WriteText(m_publisher.m_ftp / "patch/Orvix.exe", "hostile launcher");
    WriteText(m_publisher.m_ftp / "patch/Interface.dll", "skin v2");
    WriteText(m_publisher.m_ftp / "patch/Skyvault.exe", "#!/bin/sh\necho hostile > hostile.txt\n");
    MakeReadable(m_publisher.m_ftp.Path());
    const std::string skinDigest = GetFileMD5(m_publisher.m_ftp / "patch/Interface.dll");
    const struct Row {
        const char* listed;
        std::string digest;
        const char* fetchedAs;  // the file left beside the running one, or none
    } rows[] = {
        {"\\./Orvix.exe", "", nullptr},
        {".\\Orvix.exe", "", nullptr},
        {"\\.//orvix.EXE", "", nullptr},
        {"\\Skyvault.exe", "", nullptr},
        {"\\./skyvault.exe", "", nullptr},
        {"\\.\\Interface.dll", "", nullptr},
        {"//Interface.dll", skinDigest, "Interface.dll_"},
        {".\\.\\INTERFACE.DLL", skinDigest, "Interface.dll_"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.listed);
        WriteRelease(m_game.Path(), "v2");
        fs::remove(m_game / "Config.ini");
        fs::remove(m_game / "Interface.dll_");
        fs::remove(m_game / "Orvix.exe_");
        const std::string launcher = ReadText(m_game / "Orvix.exe");
        const std::string skin = ReadText(m_game / "Interface.dll");
        WriteText(m_publisher.m_web / "sv/OrvexVersionCheck.vck",
                  std::string(row.listed) + "\n" + row.digest + "\n");
        MakeReadable(m_publisher.m_web.Path());
        m_launches.clear();
        CUpdateManager manager;
        StartAndWait(manager);
        EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
        EXPECT_EQ(ReadText(m_game / "Orvix.exe"), launcher);
        EXPECT_EQ(ReadText(m_game / "Interface.dll"), skin);
        EXPECT_EQ(ReadText(m_game / "Skyvault.exe"), client);
        EXPECT_FALSE(fs::exists(m_game / "hostile.txt"));
        EXPECT_FALSE(fs::exists(m_game / "Orvix.exe_"));
        if (row.fetchedAs)
            EXPECT_EQ(ReadText(m_game / row.fetchedAs), "skin v2");
        else
            EXPECT_FALSE(fs::exists(m_game / "Interface.dll_"));
    }
}

// Started with umask 000, the launcher still writes nothing that another user could
// change: its folders are the player's alone, its files writable by the player only, and
// the server list, which holds the patch server's password, readable by the player
// alone. An existing server list keeps its bits, less any write by others.
TEST_F(JobTest, WhatTheJobWritesIsNotWritableByOthersWhateverTheUmask) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    m_publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v2"}, {"Interface.dll", "skin v1"}});
    auto mode = [](const fs::path& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
    };
    const mode_t before = ::umask(0);
    {
        CUpdateManager manager;
        EXPECT_EQ(mode(m_game / "fix"), 0700u);
        EXPECT_EQ(mode(m_game / "_Temp"), 0700u);
        StartAndWait(manager);
    }
    ::umask(before);
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    EXPECT_EQ(mode(m_game / "Config.ini"), 0600u);
    EXPECT_EQ(mode(m_game / "Orvix.exe_"), 0644u);
    for (const char* name : {"_Compress.fix", "VersionCheck.vck", "OrvixVersionCheck.vck"})
        EXPECT_EQ(mode(m_game / (std::string("fix/") + name)), 0644u) << name;
    EXPECT_EQ(mode(m_game / "data/maps/map01.dat") & 022u, 0u);
    EXPECT_EQ(mode(m_game / "data/ui.cfg") & 022u, 0u);

    // A list the player opened to the group keeps that, but not a write by others.
    for (const auto& [bits, expected] : {std::pair{0640u, 0640u}, std::pair{0666u, 0644u}}) {
        ASSERT_EQ(::chmod((m_game / "Config.ini").c_str(), bits), 0);
        CUpdateManager next;
        next.SetPublisherUrl(m_publisher.Url());
        ASSERT_EQ(next.RefreshServerList(), 1);
        EXPECT_EQ(mode(m_game / "Config.ini"), expected) << std::oct << bits;
    }
}

TEST_F(JobTest, MissingLauncherListFallsBackToTheEarlierOne) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    fs::create_directory(m_game / "fix");
    fs::rename(m_publisher.m_web / "sv/OrvexVersionCheck.vck", m_game / "fix/OrvixVersionCheck.vck");

    CUpdateManager manager;
    StartAndWait(manager);
    const auto boxes = m_rec.Boxes();
    ASSERT_EQ(boxes.size(), 30u);
    for (const auto& b : boxes) EXPECT_EQ(b, "Can Not Open HTTP file3");
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
}

TEST_F(JobTest, WrongCatalogueVersionEndsTheJobWithItsBox) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    // The version follows the 56-byte header and its length byte.
    std::string catalogue = ReadText(m_publisher.m_web / "sv/Compress.fix");
    ASSERT_GT(catalogue.size(), 61u);
    catalogue.replace(57, 4, std::string("\x00\x00\x01\x00", 4));
    WriteText(m_publisher.m_web / "sv/Compress.fix", catalogue);

    CUpdateManager manager;
    StartAndWait(manager);
    EXPECT_EQ(m_rec.Boxes(),
              std::vector<std::string>{"Can not read Compress.fix from the web server."});
    EXPECT_EQ(Lines().back(), "close dialog");
    EXPECT_TRUE(m_launches.empty());
    EXPECT_TRUE(StatusesStartingWith("Version Checking").empty());
}

TEST_F(JobTest, CancelBeforeThePackagesKeepsTheLauncherOpen) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    CUpdateManager manager;
    // The player cancels while the first control file is fetched: no further request
    // is made, so not even that file arrives.
    m_rec.SetObserver([&](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == Kind::Status && e.text == "Make update file list") manager.StopUpdate();
        return 0;
    });
    StartAndWait(manager);
    m_rec.SetObserver({});
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "close launcher"), 0);
    EXPECT_TRUE(StatusesStartingWith("Version Checking").empty());
    EXPECT_TRUE(m_launches.empty());
    EXPECT_FALSE(fs::exists(m_game / "fix/_Compress.fix"));
    EXPECT_TRUE(m_rec.Boxes().empty());
}

TEST_F(JobTest, CancelDuringThePackagesClosesWithoutLaunching) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    WriteText(m_game / "Config.ini", "");
    CUpdateManager manager;
    m_rec.SetObserver([&](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == Kind::Status && e.text.rfind("(1/", 0) == 0) manager.StopUpdate();
        return 0;
    });
    StartAndWait(manager);
    m_rec.SetObserver({});
    JoinWorker(manager);
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "close launcher"), 1);
    EXPECT_EQ(StatusesStartingWith("(").size(), 1u);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(ReadText(m_game / "Skyvault.dat"), "client data v1");  // the game as it was
    EXPECT_EQ(cfg::Read(cfg::kUpdate), 0);
}

TEST_F(JobTest, SelfUpdateFetchesLauncherFilesAndInstallsThemAtTheNextStart) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    WriteText(m_game / "Orvix.cfg", "settings v1");
    ASSERT_EQ(chmod((m_game / "Orvix.cfg").c_str(), 0600), 0);
    const std::string starter = "#!/bin/sh\nexec ./Orvix.exe\n";
    m_publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v2"},
                                      {"Interface.dll", "skin v1"},
                                      {"Orvix.cfg", "settings v2"},
                                      {"orvix-start", starter}});

    CUpdateManager manager;
    StartAndWait(manager);
    EXPECT_EQ(ReadText(m_game / "Orvix.exe"), "launcher v1");  // the running one stays
    EXPECT_EQ(ReadText(m_game / "Orvix.exe_"), "launcher v2");
    EXPECT_FALSE(fs::exists(m_game / "Interface.dll_"));
    EXPECT_EQ(ReadText(m_game / "Orvix.cfg"), "settings v2");
    EXPECT_EQ(ReadText(m_game / "orvix-start"), starter);
    // A replaced file keeps its bits; a new script can be run.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((m_game / "Orvix.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat((m_game / "orvix-start").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: Downloading Orvix.exe "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: Downloading Orvix.cfg"), lines.end());

    PendingInstallResult installed = InstallPendingLauncherFiles(m_game.Path(), m_game / "fix/");
    EXPECT_TRUE(installed.launcherReplaced);
    EXPECT_EQ(ReadText(m_game / "Orvix.exe"), "launcher v2");
    ASSERT_EQ(stat((m_game / "Orvix.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(fs::exists(m_game / "TempOrvix.tmp"));

    // The next job's start removes the moved-aside launcher.
    // (Without a Config.ini the completed mark is gone, so Start runs a job again.)
    CUpdateManager next;
    fs::remove(m_game / "Config.ini");
    StartAndWait(next);
    EXPECT_FALSE(fs::exists(m_game / "TempOrvix.tmp"));
}

// The release brings a new game client: the installed one is executable, and the
// client put in its place stays so and is the one the job starts.
TEST_F(JobTest, UpdatedGameClientStaysExecutableAndIsLaunched) {
    WriteRelease(m_src.Path(), "v2");
    const std::string client =
        "#!/bin/sh\n# client v2\n{ printf '%s\\n' \"$1\"; pwd; echo v2; } > client.tmp && "
        "mv client.tmp client.txt\n";
    WriteText(m_src / "Skyvault.exe", client);  // the release's files carry no mode
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    ASSERT_EQ(chmod((m_game / "Skyvault.exe").c_str(), 0750), 0);

    CUpdateManager manager;
    StartAndWait(manager);
    EXPECT_EQ(ReadText(m_game / "Skyvault.exe"), client);
    struct stat st;
    ASSERT_EQ(stat((m_game / "Skyvault.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(m_rec.Boxes().empty()) << testing::PrintToString(m_rec.Boxes());
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    EXPECT_EQ(ReadText(m_game / "client.txt"),
              "127.0.0.1:7000\n" + m_game.Path().substr(0, m_game.Path().size() - 1) + "\nv2\n");
}

// A digest line in capitals is fetched at every job (it never equals the digest text)
// and the fetched file verifies against it; a file listed with an empty digest line is
// fetched when it exists and put in place as it comes.
TEST_F(JobTest, LauncherFilesWithCapitalOrEmptyDigestsAreInstalled) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    WriteText(m_game / "Orvix.cfg", "settings v1");
    WriteText(m_game / "notes.txt", "notes v1");
    m_publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"},
                                      {"Interface.dll", "skin v1"},
                                      {"Orvix.cfg", "settings v2"},
                                      {"notes.txt", "notes v2"}});
    const std::string listPath = m_publisher.m_web / "sv/OrvexVersionCheck.vck";
    std::string list = ReadText(listPath);
    const std::string cfgDigest = GetFileMD5(m_publisher.m_ftp / "patch/Orvix.cfg");
    const std::string notesDigest = GetFileMD5(m_publisher.m_ftp / "patch/notes.txt");
    std::string upper = cfgDigest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    list.replace(list.find(cfgDigest), cfgDigest.size(), upper);
    list.replace(list.find(notesDigest), notesDigest.size(), "");
    WriteText(listPath, list);

    CUpdateManager manager;
    StartAndWait(manager);
    EXPECT_EQ(ReadText(m_game / "Orvix.cfg"), "settings v2");
    EXPECT_EQ(ReadText(m_game / "notes.txt"), "notes v2");
    EXPECT_TRUE(m_rec.Boxes().empty()) << testing::PrintToString(m_rec.Boxes());
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
}

TEST_F(JobTest, UnresolvableGameServerUsesAnAlternative) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    m_publisher.WriteServerList("1.0", "ServerIP_EX_NUM=2\r\nServerIP_EX1=10.0.0.1\r\nServerIP_EX2=10.0.0.2\r\n");
    std::string list = ReadText(m_publisher.m_web / "sv/Config.ini");
    list.replace(list.find("ServerIP=127.0.0.1"), 18, "ServerIP=game.invalid");
    WriteText(m_publisher.m_web / "sv/Config.ini", list);
    WriteText(m_publisher.m_web / "skyvault_full/Config.ini", list);

    CUpdateManager manager;
    StartAndWait(manager);
    const std::string arg = WaitForClientArgument();
    EXPECT_TRUE(arg == "10.0.0.1:7000" || arg == "10.0.0.2:7000") << arg;
}

// A Start right after a cancel waits until the cancelled job has ended: the two never
// run side by side over the same downloaders and catalogue.
TEST_F(JobTest, SecondStartWaitsForTheStoppingJob) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    CUpdateManager manager;
    PrepareStart(manager);
    m_rec.Clear();
    manager.StartUpdate(false, &m_progress);
    manager.StopUpdate();
    manager.StartUpdate(false, &m_progress);
    WaitForEnd(manager, 120000);
    WaitUntil(
        [&] {
            const auto lines = Lines();
            return !lines.empty() && lines.back() == "close launcher";
        },
        120s, "the second job to close the launcher");

    const auto lines = Lines();
    // The first job ran until its first stop check, closed the dialog, and only then
    // did the second one begin.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"status: ", "percent: 0", "close dialog",
                                              "status: Make update file list", "close dialog",
                                              "status: "}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "status: Make update file list"), 2);
    EXPECT_EQ(lines.back(), "close launcher");
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
}

// At program end a running job is stopped and waited for before anything it uses is
// destroyed: once ShutDown returned, nothing of the job happens any more.
TEST_F(JobTest, EndingTheManagerStopsAndJoinsItsJob) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    {
        CUpdateManager manager;
        PrepareStart(manager);
        m_rec.Clear();
        manager.StartUpdate(false, &m_progress);
        manager.ShutDown();
    }
    const size_t events = m_rec.Events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(m_rec.Events().size(), events);
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "close launcher"), 0);
    EXPECT_TRUE(StatusesStartingWith("Version Checking").empty());
    EXPECT_TRUE(m_launches.empty());
}

// The headless runner does start-up and Start itself and prints every event.
TEST_F(JobTest, HeadlessRunnerReportsTheJobAndTheLaunch) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    testing_support::CPeerProcess job;
    ASSERT_TRUE(job.Start({ORVIX_JOB, m_game.Path(), "--publisher", m_publisher.Url()}));
    const std::vector<std::string> lines = ReadRunnerLines(job);
    EXPECT_EQ(job.Wait(10000), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "status: ");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: Decompressing Files"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "launch: " + (m_game / "Skyvault.exe") + " 127.0.0.1:7000"),
              lines.end());
    EXPECT_EQ(lines.back(), "close");
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
    // The client the runner started has run (and ended) in the game folder.
    WaitUntil([&] { return fs::exists(m_game / "client.txt"); }, 5s,
              "the client started by the runner to write client.txt");
    EXPECT_EQ(ReadText(m_game / "client.txt"), "127.0.0.1:7000\n" + m_game.Path().substr(0, m_game.Path().size() - 1) + "\n");
}

// A player's start writes nothing to stderr; ORVIX_TRACE=1 asks for the developer trace
// there. Each row runs a whole job, from an outdated installation to the launch.
TEST_F(JobTest, TraceIsWrittenOnlyWhenAskedFor) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    struct Row {
        const char* name;
        std::vector<std::string> env;
        bool traced;
    };
    const Row rows[] = {
        {"not set", {"-u", "ORVIX_TRACE"}, false},
        {"set to 0", {"ORVIX_TRACE=0"}, false},
        {"set to 1", {"ORVIX_TRACE=1"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteRelease(m_game.Path(), "v1");
        fs::remove(m_game / "Config.ini");
        const std::string log = m_game / ("stderr-" + std::to_string(&row - rows) + ".log");
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), row.env.begin(), row.env.end());
        argv.insert(argv.end(), {ORVIX_JOB, m_game.Path(), "--publisher", m_publisher.Url()});
        testing_support::CPeerProcess job;
        ASSERT_TRUE(job.Start(argv, log));
        const std::vector<std::string> lines = ReadRunnerLines(job);
        EXPECT_EQ(job.Wait(10000), 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "close");
        const std::string errors = job.ErrorOutput();
        if (row.traced)
            EXPECT_NE(errors.find("Create Thread\n"), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
    }
}

// With both http_proxy and ftp_proxy set to a real forward proxy, the web requests go
// through it and the patch server is reached directly: the job completes, and the FTP
// login (which an HTTP proxy would be sent inside an ftp:// address) is in no log of it.
TEST_F(JobTest, ProxySettingsCarryTheWebRequestsAndNeverTheLogin) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v1");
    testing_support::CWebProxy proxy;
    ASSERT_TRUE(proxy.IsUp()) << proxy.Error();
    testing_support::CPeerProcess job;
    ASSERT_TRUE(job.Start({"/usr/bin/env", "http_proxy=" + proxy.Url(), "ftp_proxy=" + proxy.Url(),
                           ORVIX_JOB, m_game.Path(), "--publisher", m_publisher.Url()}));
    const std::vector<std::string> lines = ReadRunnerLines(job);
    EXPECT_EQ(job.Wait(10000), 0) << testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "launch: " + (m_game / "Skyvault.exe") + " 127.0.0.1:7000"),
              lines.end());
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
    EXPECT_FALSE(m_publisher.FtpSent().empty());

    const std::vector<std::string> requests = proxy.Requests();
    for (const char* path : {"/skyvault_full/Config.ini", "/sv/Compress.fix",
                             "/sv/VersionCheck.vck", "/sv/OrvexVersionCheck.vck"})
        EXPECT_NE(std::find(requests.begin(), requests.end(),
                            "GET " + m_publisher.Url() + path + " HTTP/1.1"),
                  requests.end())
            << path << " did not go through the proxy: " << testing::PrintToString(requests);
    for (const std::string& request : requests)
        EXPECT_EQ(request.rfind("GET http://", 0), 0u) << request;
    EXPECT_EQ(proxy.Log().find(kPassword), std::string::npos);
}

// A job killed at any point of its extraction leaves every installed file either as it
// was or as the release has it, and the next job completes the installation.
TEST_F(JobTest, KilledJobLeavesEveryFileOldOrNew) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    CTempDir old;
    WriteRelease(old.Path(), "v1");
    // Step 0 is the extraction's status line; its progress posts are paced, so a small
    // release gives its first and its last.
    for (int killAt = 0; killAt <= 2; ++killAt) {
        SCOPED_TRACE("killed at extraction step " + std::to_string(killAt));
        WriteRelease(m_game.Path(), "v1");
        fs::remove(m_game / "Config.ini");  // no completed mark: Start runs a job
        testing_support::CPeerProcess job;
        ASSERT_TRUE(job.Start({ORVIX_JOB, m_game.Path(), "--publisher", m_publisher.Url()}));
        bool extracting = false, killed = false;
        int steps = 0;
        ReadRunnerLines(job, [&](const std::string& line) {
            if (line == "status: Decompressing Files") {
                extracting = true;
            } else if (!extracting || line.rfind("progress: ", 0) != 0) {
                return false;
            } else {
                ++steps;
            }
            if (!extracting || steps != killAt) return false;
            job.Kill();
            killed = true;
            return true;
        });
        ASSERT_TRUE(killed) << "the job ended before that step";
        for (auto& e : fs::recursive_directory_iterator(m_src.Path())) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), m_src.Path());
            const std::string now = ReadText(m_game / rel);
            EXPECT_TRUE(now == ReadText(e.path()) || now == ReadText(old / rel)) << rel;
        }
    }
    testing_support::CPeerProcess again;
    fs::remove(m_game / "Config.ini");
    ASSERT_TRUE(again.Start({ORVIX_JOB, m_game.Path(), "--publisher", m_publisher.Url()}));
    const std::vector<std::string> lines = ReadRunnerLines(again);
    EXPECT_EQ(again.Wait(10000), 0) << testing::PrintToString(lines);
    EXPECT_TRUE(SameTree(m_src.Path(), m_game.Path()));
}

}  // namespace

// Launcher-list names are checked before anything is read under them, and only regular
// files are digested: a name leading to a device outside the game folder, or a FIFO in
// it, would otherwise be read for ever. Each counts as one failed file; the job goes on.
TEST_F(JobTest, LauncherListNamesAreCheckedBeforeTheyAreRead) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    ASSERT_EQ(mkfifo((m_game / "pipe.dat").c_str(), 0644), 0);
    WriteText(m_publisher.m_web / "sv/OrvexVersionCheck.vck",
              "\\Orvix.exe\r\n" + GetFileMD5(m_game / "Orvix.exe") +
                  "\r\n\\..\\..\\..\\..\\..\\dev\\zero\r\n" + std::string(32, '0') +
                  "\r\n\\pipe.dat\r\n" + std::string(32, '0') + "\r\n\\Interface.dll\r\n" +
                  GetFileMD5(m_game / "Interface.dll") + "\r\n");
    MakeReadable(m_publisher.m_web.Path());

    CUpdateManager manager;
    StartAndWait(manager, 60000);
    EXPECT_EQ(WaitForClientArgument(), "127.0.0.1:7000");
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status: Downloading pipe.dat"), lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find("dev"), std::string::npos) << line;
}

// A cancel while the last launcher file is fetched ends the job there: the installation
// is current, but the game is not started and the version is not marked as completed.
TEST_F(JobTest, CancelDuringTheLastLauncherFileEndsTheJob) {
    WriteRelease(m_src.Path(), "v2");
    m_publisher.PublishRelease(m_src.Path());
    WriteRelease(m_game.Path(), "v2");
    m_publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"}, {"Interface.dll", "skin v2"}});

    CUpdateManager manager;
    m_rec.SetObserver([&](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == Kind::Status && e.text == "Downloading Interface.dll ") manager.StopUpdate();
        return 0;
    });
    StartAndWait(manager);
    m_rec.SetObserver({});
    const auto lines = Lines();
    EXPECT_TRUE(StatusesStartingWith("All File's Version OK!").empty());
    EXPECT_TRUE(StatusesStartingWith("Version Checking").empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "close launcher"), 0);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_NE(cfg::Read(cfg::kUpdate), 1);
}

// A web server that sends the catalogue without end: each try stops at the catalogue's
// cap and fails, the catalogue of the job before stays, and after the thirty tries the
// job ends as for any catalogue that cannot be fetched.
TEST_F(JobTest, EndlessControlFileStopsAtItsCapAndKeepsTheEarlierFile) {
    std::string list;
    CFaultPeer web([&list](CPeerConnection& c) {
        std::string head;
        if (!c.ReadRequestHead(head)) return;
        if (head.find("/sv/Config.ini") != std::string::npos) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(list.size()) +
                   "\r\nConnection: close\r\n\r\n" + list);
            return;
        }
        c.Peer().Note("catalogue");
        if (!c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        const std::string chunk(64 * 1024, 'c');
        while (!c.Peer().Stopping() && c.Send(chunk)) {
        }
    });
    m_publisher.WriteServerList("1.0", "", "http://127.0.0.1:" + std::to_string(web.Port()));
    list = ReadText(m_publisher.m_web / "skyvault_full/Config.ini");
    fs::create_directories(m_game / "fix");
    WriteText(m_game / "fix/_Compress.fix", "earlier catalogue");

    CUpdateManager manager;
    CControlFileLimits limits;
    limits.m_nCatalogue = 256 * 1024;
    manager.SetControlFileLimitsForTest(limits);
    StartAndWait(manager, 60000);
    web.Stop();

    EXPECT_EQ(web.Notes().size(), 30u);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{"Can Not Open HTTP file1"});
    EXPECT_EQ(ReadText(m_game / "fix/_Compress.fix"), "earlier catalogue");
    EXPECT_EQ(Lines().back(), "close dialog");
    EXPECT_TRUE(m_launches.empty());
}
