// CFtpDownloader against a real FTP server (pyftpdlib on loopback, user and password,
// passive mode), and against the scripted peer for the faults a real server does not
// produce.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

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
        m_server = std::make_unique<testing_support::CFtpServer>(m_root.Path(), kUser, kPassword);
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
    CFtpDownloader m_ftp{FastOptions()};
};

TEST_F(FtpDownloaderTest, ProgressOfA20000ByteFileFollowsItsBlocks) {
    testing_support::CTraceCapture traces;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin"), Pattern(20000));
    EXPECT_EQ(Progress(),
              (Pairs{{0, 20000}, {0, 20000}, {8196, 20000}, {16392, 20000}, {20000, 20000}}));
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
    EXPECT_EQ(Progress(), (Pairs{{0, 20000}, {0, 20000}, {8196, 20000}}));

    // The next Connect clears the stop request.
    m_backend.SetObserver(nullptr);
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(m_ftp.m_bStop);
    EXPECT_TRUE(Download("", "f20000.bin", "copy.bin"));
    EXPECT_EQ(ReadText(m_local / "copy.bin").size(), 20000u);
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
