// CFtpDownloader against a real FTP server (pyftpdlib on loopback, IPv4 and IPv6, user
// and password, passive mode), against vsftpd with a local user, chrooted and not, and
// against the scripted peer for the faults a real server does not produce.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

#include "net/FtpDownloader.h"
#include "tests/net/FaultPeer.h"
#include "tests/net/ScriptedFtp.h"
#include "tests/net/TestServers.h"
#include "tests/net/TransferTestSupport.h"

namespace {

using testing_support::CTempDir;
using testing_support::Pattern;
using testing_support::ReadText;
using testing_support::WriteText;
using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

constexpr char kUser[] = "patcher";
constexpr char kPassword[] = "s3cret-Pw";
constexpr char kHost[] = "127.0.0.1";

CFtpOptions FastOptions() {
    CFtpOptions options;
    options.m_limits.m_nConnectTimeoutMs = 2000;
    options.m_limits.m_nStallSeconds = 1;
    return options;
}

// A progress clock that moves one interval on every reading: each block's message goes
// out, as on a link slow enough for the window to show them all.
CFtpOptions SteppedOptions() {
    CFtpOptions options = FastOptions();
    options.m_progressClock = [now = uint64_t{0}]() mutable {
        return now += os::CProgressThrottle::kIntervalMs;
    };
    return options;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class FtpDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(m_root / "f20000.bin", Pattern(20000));
        WriteText(m_root / "empty.bin", "");
        ASSERT_EQ(::mkdir((m_root / "pub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_root / "pub/game").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_root / "folder.pak").c_str(), 0755), 0);
        WriteText(m_root / "pub/game/DATA01.PAK", "package one");
        m_server = std::make_unique<testing_support::CFtpServer>(m_root.Path(), kUser, kPassword, 0,
                                                                 0, kHost, true);
        ASSERT_TRUE(m_server->IsUp());
    }

    bool Connect(const std::string& text = kHost) {
        return m_ftp.Connect(text, m_server->Port(), kUser, kPassword);
    }
    bool Download(const std::string& folder, const std::string& name, const std::string& local) {
        return m_ftp.Download(folder, name, m_local.Path(), local, m_wnd);
    }
    Pairs Progress() const { return testing_support::Progress(m_backend, m_wnd); }

    CTempDir m_root;
    CTempDir m_local;
    gui::CRecordingBackend m_backend;
    gui::HWND m_wnd = m_backend.NewWindow();
    std::unique_ptr<testing_support::CFtpServer> m_server;
    CFtpDownloader m_ftp{SteppedOptions()};
};

TEST_F(FtpDownloaderTest, ProgressOfA20000ByteFileFollowsItsBlocks) {
    testing_support::CTraceCapture traces;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin"), Pattern(20000));
    // The first block's (0, size) says nothing the opening message did not.
    EXPECT_EQ(Progress(), (Pairs{{0, 20000}, {8196, 20000}, {16392, 20000}, {20000, 20000}}));
    EXPECT_EQ(traces.Traces(), std::vector<std::string>{m_local / "copy.bin\n"});
    EXPECT_TRUE(m_backend.Boxes().empty());
}

TEST_F(FtpDownloaderTest, StopDuringSecondBlockKeepsTwoBlocksAndSucceeds) {
    ASSERT_TRUE(Connect());
    // The message of the second block is posted after it was read and before it is
    // written: a stop requested then ends the transfer after that block.
    m_backend.SetObserver([this](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == gui::RecordedEvent::Kind::Post && e.wParam == 8196) m_ftp.m_bStop = true;
        return 0;
    });
    EXPECT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin"), Pattern(16392));
    EXPECT_EQ(Progress(), (Pairs{{0, 20000}, {8196, 20000}}));

    // The next Connect clears the stop request.
    m_backend.SetObserver(nullptr);
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(m_ftp.m_bStop);
    EXPECT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin").size(), 20000u);
}

// On the real clock, a file that takes about a second to arrive: the messages come an
// interval apart at most (the end aside, which always comes), their percentages rise
// and are many, and the last one is the whole file.
TEST(FtpProgressPaceTest, LongDownloadIsPacedFineGrainedAndEndsAtTheWholeFile) {
    constexpr uint32_t kSize = 4u << 20;
    CTempDir root, local;
    WriteText(root / "big.bin", Pattern(kSize));
    testing_support::CFtpServer server(root.Path(), kUser, kPassword, 0, kSize, kHost);
    ASSERT_TRUE(server.IsUp()) << server.Error();
    gui::CRecordingBackend backend;
    const gui::HWND wnd = backend.NewWindow();
    std::vector<std::chrono::steady_clock::time_point> times;
    backend.SetObserver([&](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == gui::RecordedEvent::Kind::Post && e.msg == gui::WM_UPDATE_PROGRESS)
            times.push_back(std::chrono::steady_clock::now());
        return 0;
    });
    CFtpDownloader ftp{FastOptions()};
    ASSERT_TRUE(ftp.Connect(kHost, server.Port(), kUser, kPassword));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ftp.Download("", "big.bin", local.Path(), "big.bin", wnd));
    const auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadText(local / "big.bin").size(), kSize);

    const Pairs progress = testing_support::Progress(backend, wnd);
    ASSERT_EQ(progress.size(), times.size());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), (std::pair<uint64_t, uint64_t>{kSize, kSize}));
    std::vector<uint64_t> percents;
    for (const auto& [done, size] : progress) {
        EXPECT_EQ(size, kSize);
        percents.push_back(done * 100 / size);
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(std::set<uint64_t>(percents.begin(), percents.end()).size(), 20u);
    // The throttle counts whole milliseconds: an interval on its clock is more than
    // one millisecond less on this one.
    const auto least = std::chrono::milliseconds(os::CProgressThrottle::kIntervalMs - 1);
    for (size_t i = 1; i + 1 < times.size(); ++i)
        EXPECT_GT(times[i] - times[i - 1], least) << "message " << i;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
    EXPECT_LE(progress.size(),
              static_cast<size_t>(elapsed.count()) / os::CProgressThrottle::kIntervalMs + 2);
}

TEST_F(FtpDownloaderTest, EmptyFileIsCreatedEmpty) {
    WriteText(m_local / "empty.bin", "old contents");
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Download("", "empty.bin", "empty.bin"));
    EXPECT_TRUE(Exists(m_local / "empty.bin"));
    EXPECT_EQ(ReadText(m_local / "empty.bin"), "");
    EXPECT_EQ(Progress(), (Pairs{{0, 0}, {0, 0}}));
}

TEST_F(FtpDownloaderTest, LookupIgnoresLetterCaseOnlyThroughTheListing) {
    struct Row {
        const char* folder;
        const char* name;
        bool found;
    };
    const Row rows[] = {
        {"pub/game/", "DATA01.PAK", true},
        {"pub/game/", "data01.pak", true},    // found by the listing
        {"pub/game/", "/DATA01.PAK", true},   // a leading slash: the direct lookup only
        {"pub/game/", "/data01.pak", false},  // no listed name holds a slash
        {"pub/game/", "data02.pak", false},
        {"/pub/game/", "Data01.Pak", true},  // an absolute folder
    };
    ASSERT_TRUE(Connect());
    int n = 0;
    for (const Row& row : rows) {
        const std::string local = "out" + std::to_string(n++) + "-" + "Local.Pak";
        EXPECT_EQ(Download(row.folder, row.name, local), row.found) << row.folder << row.name;
        // The local file keeps the caller's spelling, whatever the server's is.
        if (row.found) {
            EXPECT_EQ(ReadText(m_local / local), "package one") << row.name;
        } else {
            EXPECT_FALSE(Exists(m_local / local)) << row.name;
        }
    }
}

TEST_F(FtpDownloaderTest, ServerTextGivesHostAndStartFolder) {
    struct Row {
        std::string text;
        bool connects;
        const char* folder;
        const char* name;
        int port = 0;  // 0: the server's
    };
    const std::string host = kHost;
    const std::string port = std::to_string(m_server->Port());
    const Row rows[] = {
        {host + "/pub/game", true, "", "DATA01.PAK"},       // start folder pub/game
        {host, true, "pub/game/", "DATA01.PAK"},            // start folder "/"
        {host + "/pub", true, "game/", "data01.pak"},       // relative, through the listing
        {host + "/pub", true, "/pub/game/", "data01.pak"},  // absolute, from any start folder
        {"/" + host, false, "", ""},                        // all of it is the host
        // The server text names a host and nothing else: no port, no user.
        {host + ":" + port, false, "", "", testing_support::RefusedPort()},
        {"other@" + host, false, "", ""},
    };
    for (const Row& row : rows) {
        CFtpDownloader ftp(FastOptions());
        ASSERT_EQ(ftp.Connect(row.text, row.port ? row.port : m_server->Port(), kUser, kPassword),
                  row.connects)
            << row.text;
        if (!row.connects) continue;
        // Every relative lookup resolves from the start folder, also after a listing.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(ftp.Download(row.folder, row.name, m_local.Path(), "x.pak", m_wnd))
                << row.text << " " << row.folder << row.name << " #" << i;
            EXPECT_EQ(ReadText(m_local / "x.pak"), "package one");
        }
    }
}

// The same login again keeps the connection: one login serves every Connect of a job.
// Another user, password or server text logs in anew.
TEST_F(FtpDownloaderTest, ConnectWithTheSameLoginLogsInOnce) {
    struct Row {
        const char* what;
        std::string text;
        const char* user;
        const char* password;
        const char* folder;  // of the download that follows
        int logins;          // after this Connect and its download
    };
    const std::string host = kHost;
    const Row rows[] = {
        {"first", host, kUser, kPassword, "pub/game/", 1},
        {"the same again", host, kUser, kPassword, "pub/game/", 1},
        {"another user", host, "anonymous", "guest@", "pub/game/", 2},
        {"the first user back", host, kUser, kPassword, "pub/game/", 3},
        {"another start folder", host + "/pub", kUser, kPassword, "game/", 4},
        {"the same again", host + "/pub", kUser, kPassword, "game/", 4},
    };
    for (const Row& row : rows) {
        m_ftp.m_bStop = true;  // a stop request left from the job before
        ASSERT_TRUE(m_ftp.Connect(row.text, m_server->Port(), row.user, row.password)) << row.what;
        EXPECT_FALSE(m_ftp.m_bStop) << row.what;
        EXPECT_TRUE(Download(row.folder, "DATA01.PAK", "x.pak")) << row.what;
        EXPECT_EQ(m_server->Logins(), row.logins) << row.what;
    }
}

// A bare IPv6 address and a bracketed one name the same server.
TEST(FtpIpv6Test, HostInBothSpellings) {
    CTempDir root;
    CTempDir local;
    ASSERT_EQ(::mkdir((root / "pub").c_str(), 0755), 0);
    WriteText(root / "pub/DATA01.PAK", "package one");
    testing_support::CFtpServer server(root.Path(), kUser, kPassword, 0, 0, "::1");
    ASSERT_TRUE(server.IsUp()) << server.Error();
    gui::CRecordingBackend backend;
    const gui::HWND wnd = backend.NewWindow();
    for (const std::string text : {"::1", "[::1]", "::1/pub", "[::1]/pub"}) {
        CFtpDownloader ftp(FastOptions());
        ASSERT_TRUE(ftp.Connect(text, server.Port(), kUser, kPassword)) << text;
        const std::string folder = text.find("/pub") == std::string::npos ? "pub/" : "";
        EXPECT_TRUE(ftp.Download(folder, "DATA01.PAK", local.Path(), "x.pak", wnd)) << text;
        EXPECT_EQ(ReadText(local / "x.pak"), "package one") << text;
        std::remove((local / "x.pak").c_str());
    }
}

// Folders spelled in other letter case on a case-sensitive server are found through
// their parents' listings, level by level, and remembered: the next file in the same
// folder costs no listing at all.
TEST_F(FtpDownloaderTest, FoldersInOtherLetterCaseAreFoundOncePerConnection) {
    for (const char* folder : {"PKG", "PATCH", "PATCH/PKG"})
        ASSERT_EQ(::mkdir((m_root / folder).c_str(), 0755), 0);
    for (const char* file : {"PKG/a.bin", "PKG/b.bin", "PATCH/PKG/c.bin", "PATCH/PKG/d.bin"})
        WriteText(m_root / file, file);
    struct Row {
        const char* folder;
        const char* name;
        const char* served;  // the file's path on the server; empty: not found
        int listings;        // LIST commands it costs
    };
    const Row rows[] = {
        // The folder cannot be listed, its parent (the start folder) can.
        {"pkg/", "a.bin", "PKG/a.bin", 2},
        {"pkg/", "b.bin", "PKG/b.bin", 0},
        {"pkg/", "A.BIN", "PKG/a.bin", 1},  // the name too: the folder's listing
        // Two levels; the second folder below the first one already found.
        {"patch/pkg/", "c.bin", "PATCH/PKG/c.bin", 4},
        {"patch/pkg/", "d.bin", "PATCH/PKG/d.bin", 0},
        {"patch/Pkg/", "c.bin", "PATCH/PKG/c.bin", 2},
        // An absolute folder, resolved from the root.
        {"/Pub/GAME/", "DATA01.PAK", "pub/game/DATA01.PAK", 4},
        // A file is no folder; a folder that is nowhere is not found.
        {"F20000.BIN/", "x", "", 2},
        {"nowhere/", "a.bin", "", 2},
        // The direct lookup comes first: a folder that exists costs no listing.
        {"PKG/", "a.bin", "PKG/a.bin", 0},
    };
    ASSERT_TRUE(Connect());
    for (const Row& row : rows) {
        const std::string what = std::string(row.folder) + row.name;
        const size_t before = m_server->Commands().size();
        const bool found = *row.served != 0;
        std::remove((m_local / "out.bin").c_str());
        EXPECT_EQ(Download(row.folder, row.name, "out.bin"), found) << what;
        const std::vector<std::string> commands = m_server->Commands();
        const auto listings =
            std::count_if(commands.begin() + static_cast<ptrdiff_t>(before), commands.end(),
                          [](const std::string& c) { return c.rfind("LIST", 0) == 0; });
        EXPECT_EQ(listings, row.listings) << what;
        if (found) {
            EXPECT_EQ(ReadText(m_local / "out.bin"), ReadText(m_root / row.served)) << what;
        }
    }
}

// With no folder in the server text, relative paths start in the folder the login lands
// in: the FTP root where the server shows each login a root of its own (vsftpd
// chrooted), the login's home where "/" is the machine's root (vsftpd not chrooted).
// Absolute paths stay absolute.
TEST(FtpLoginFolderTest, RelativePathsStartWhereTheLoginLands) {
    if (::geteuid() != 0) GTEST_SKIP() << "vsftpd's local user needs root";
    CTempDir home;
    CTempDir local;
    ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home / "patch").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home / "patch/pkg").c_str(), 0755), 0);
    WriteText(home / "patch/pkg/x", "package x");
    ASSERT_EQ(::chmod((home / "patch/pkg/x").c_str(), 0644), 0);
    gui::CRecordingBackend backend;
    const gui::HWND wnd = backend.NewWindow();
    struct Row {
        bool chroot;
        std::string text;
        std::string folder;
        bool found;
    };
    const std::string host = kHost;
    const Row rows[] = {
        {true, host, "patch/pkg/", true},       {true, host + "/patch", "pkg/", true},
        {true, host, "/patch/pkg/", true},      {false, host, "patch/pkg/", true},
        {false, host + "/patch", "pkg/", true}, {false, host, home / "patch/pkg/", true},
        {false, host, "/patch/pkg/", false},  // the machine's root has no patch folder
    };
    for (bool chroot : {true, false}) {
        testing_support::CVsftpdServer server(home.Path(), "orvixftp", kPassword, chroot);
        ASSERT_TRUE(server.IsUp()) << server.Error();
        for (const Row& row : rows) {
            if (row.chroot != chroot) continue;
            const std::string what =
                (chroot ? "chrooted " : "not chrooted ") + row.text + " " + row.folder;
            CFtpDownloader ftp(FastOptions());
            ASSERT_TRUE(ftp.Connect(row.text, server.Port(), "orvixftp", kPassword)) << what;
            std::remove((local / "x").c_str());
            EXPECT_EQ(ftp.Download(row.folder, "x", local.Path(), "x", wnd), row.found) << what;
            if (row.found) {
                EXPECT_EQ(ReadText(local / "x"), "package x") << what;
            }
        }
    }
}

TEST_F(FtpDownloaderTest, ConnectRefusesPortZeroAndEmptyTextWithoutAttempt) {
    testing_support::CFaultPeer peer(testing_support::FtpScript({}));
    EXPECT_FALSE(m_ftp.Connect("", peer.Port(), kUser, kPassword));
    EXPECT_FALSE(m_ftp.Connect(kHost, 0, kUser, kPassword));
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_FALSE(m_ftp.m_bConnected);
    EXPECT_FALSE(Download("", "f20000.bin", "copy.bin"));
}

TEST_F(FtpDownloaderTest, FailedRemoteOpenClosesTheConnectionUntilNextConnect) {
    ASSERT_TRUE(Connect());
    // A folder is listed, but the server will not open it as a file.
    EXPECT_FALSE(Download("", "folder.pak", "folder.pak"));
    EXPECT_FALSE(Exists(m_local / "folder.pak"));
    EXPECT_TRUE(m_ftp.m_bConnected);
    EXPECT_FALSE(Download("", "f20000.bin", "copy.bin"));
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Download("", "f20000.bin", "copy.bin"));
}

TEST_F(FtpDownloaderTest, LocalFailuresAreFailuresAndKeepTheConnection) {
    ASSERT_TRUE(Connect());
    // The local folder does not exist: nothing is fetched.
    EXPECT_FALSE(m_ftp.Download("", "f20000.bin", m_local / "missing/", "copy.bin", m_wnd));
    {
        // A full disk: the write of a block fails.
        testing_support::CFileSizeLimit limit(10000);
        EXPECT_FALSE(Download("", "f20000.bin", "full.bin"));
    }
    EXPECT_LT(ReadText(m_local / "full.bin").size(), 20000u);
    EXPECT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin"), Pattern(20000));
}

// The scripted peer's faults.

class FtpFaultTest : public ::testing::Test {
protected:
    CTempDir m_local;
    gui::CRecordingBackend m_backend;
    gui::HWND m_wnd = m_backend.NewWindow();
    CFtpDownloader m_ftp{FastOptions()};

    bool Fetch(testing_support::CFaultPeer& peer) {
        return m_ftp.Connect(kHost, peer.Port(), kUser, kPassword) &&
               m_ftp.Download("", "file.bin", m_local.Path(), "file.bin", m_wnd);
    }
};

TEST_F(FtpFaultTest, RefusedLoginMakesSixAttemptsSilently) {
    testing_support::CTraceCapture traces;
    testing_support::CFtpScript script;
    script.fault = testing_support::CFtpScript::Fault::RefuseLogin;
    testing_support::CFaultPeer peer(testing_support::FtpScript(script));
    EXPECT_FALSE(m_ftp.Connect(kHost, peer.Port(), kUser, kPassword));
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 6);
    int passwords = 0;
    for (const std::string& note : peer.Notes())
        passwords += note == std::string("PASS ") + kPassword;
    EXPECT_EQ(passwords, 6);
    EXPECT_TRUE(m_backend.Boxes().empty());
    for (const std::string& t : traces.Traces()) EXPECT_EQ(t.find(kPassword), std::string::npos);
}

TEST_F(FtpFaultTest, RefusedConnectionFailsAfterSixAttempts) {
    EXPECT_FALSE(m_ftp.Connect(kHost, testing_support::RefusedPort(), kUser, kPassword));
    EXPECT_FALSE(m_ftp.m_bConnected);
    EXPECT_TRUE(m_backend.Boxes().empty());
}

TEST_F(FtpFaultTest, TransferFaultsFailTheDownload) {
    using Fault = testing_support::CFtpScript::Fault;
    struct Row {
        const char* what;
        Fault fault;
        size_t cutAt;
    };
    const Row rows[] = {
        {"data connection dropped mid-file", Fault::DropData, 10000},
        {"data connection stalls", Fault::StallData, 8196},
        {"server will not open the file", Fault::RefuseRetrieve, 0},
        // 100 bytes a second: below the rate floor, so it fails after the stall period
        // instead of taking the 200 s it would trickle for.
        {"data trickles", Fault::TrickleData, 0},
    };
    for (const Row& row : rows) {
        testing_support::CFtpScript script;
        script.fault = row.fault;
        script.content = Pattern(20000);
        script.cutAt = row.cutAt;
        testing_support::CFaultPeer peer(testing_support::FtpScript(script));
        EXPECT_FALSE(Fetch(peer)) << row.what;
        EXPECT_LT(ReadText(m_local / "file.bin").size(), 20000u) << row.what;
        // No final progress message for a failed transfer.
        const Pairs progress = testing_support::Progress(m_backend, m_wnd);
        EXPECT_TRUE(progress.empty() || progress.back().first < 20000) << row.what;
        m_backend.Clear();
    }
}

TEST_F(FtpFaultTest, SilentServerHitsTheTimeLimit) {
    testing_support::CFtpScript script;
    script.fault = testing_support::CFtpScript::Fault::SilentGreeting;
    testing_support::CFaultPeer peer(testing_support::FtpScript(script));
    EXPECT_FALSE(m_ftp.Connect(kHost, peer.Port(), kUser, kPassword));
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 6);
}

// Bytes past the announced size are not written; the transfer still ends normally, so
// the one login serves the downloads that follow. Passive mode is the classic PASV.
TEST_F(FtpFaultTest, ReadingStopsAtTheAnnouncedSizeAndKeepsTheConnection) {
    testing_support::CFtpScript script;
    script.content = Pattern(50000);
    script.announcedSize = 10000;
    testing_support::CFaultPeer peer(testing_support::FtpScript(script));
    EXPECT_TRUE(Fetch(peer));
    EXPECT_EQ(ReadText(m_local / "file.bin"), Pattern(10000));
    EXPECT_EQ(testing_support::Progress(m_backend, m_wnd).back(),
              (std::pair<uint64_t, uint64_t>{10000, 10000}));
    EXPECT_TRUE(m_ftp.Download("", "file.bin", m_local.Path(), "again.bin", m_wnd));
    EXPECT_EQ(ReadText(m_local / "again.bin"), Pattern(10000));
    peer.Stop();

    EXPECT_EQ(peer.Connections(), 1);
    int logins = 0, classic = 0, extended = 0;
    for (const std::string& note : peer.Notes()) {
        logins += note.rfind("PASS ", 0) == 0;
        classic += note == "PASV";
        extended += note == "EPSV";
    }
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(classic, 2);
    EXPECT_EQ(extended, 0);
}

}  // namespace
