// CHttpDownloader against real web servers (lighttpd on loopback, and nginx sending
// every file compressed) and against the scripted peer for cut, oversized and stalled
// answers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "net/HttpDownloader.h"
#include "tests/net/FaultPeer.h"
#include "tests/net/TestServers.h"
#include "tests/net/TransferTestSupport.h"
#include "tests/support/Noise.h"

namespace {

using testing_support::CFaultPeer;
using testing_support::CPeerConnection;
using testing_support::CTempDir;
using testing_support::Pattern;
using testing_support::ReadText;
using testing_support::WriteText;
using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

constexpr uint32_t kFlags =
    CHttpDownloader::INTERNET_FLAG_RELOAD | CHttpDownloader::INTERNET_FLAG_TRANSFER_BINARY;

// Short limits keep the failure tests quick. The stall period of one second is also what lets the
// trickle test ask for a failure within five seconds.
CHttpOptions FastOptions() {
    CHttpOptions options;
    options.m_limits.m_nConnectTimeoutMs = 2000;
    options.m_limits.m_nStallSeconds = 1;
    return options;
}

// True for a folder as well as for a file, since only the success of stat counts.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Counts the direct entries, folders included. Tests compare the count with 1 to show that a save
// left nothing beside the target file.
size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// A web server's answer as a CGI script: the status line and the body.
std::string CgiAnswer(const std::string& status, const std::string& body) {
    // Both texts end up in a single-quoted printf format in the script. A quote, percent sign or
    // backslash in them would be taken by the shell or by printf, so callers pass plain words
    // only.
    return "printf 'Status: " + status + "\\r\\nContent-Type: text/plain\\r\\n\\r\\n" + body +
           "'\n";
}

// The order of the members matters. The server is declared after its document folder and so is
// destroyed before it, and m_backend must exist when m_wnd is made from it.
class HttpDownloaderTest : public ::testing::Test {
protected:
    // The folder is filled before the server starts. If the server does not come up, the fatal
    // assertion here keeps the test body from running.
    void SetUp() override {
        WriteText(m_docroot / "three.bin", "abc");
        WriteText(m_docroot / "empty.bin", "");
        WriteText(m_docroot / "big.bin", Pattern(20000));
        // 299 and 300 lie on either side of the border between success and refusal that
        // StatusDecidesTheResult checks.
        testing_support::WriteScript(m_docroot / "status299.cgi", CgiAnswer("299 Fine", "ok"));
        testing_support::WriteScript(m_docroot / "status300.cgi",
                                     CgiAnswer("300 Multiple Choices", "pick"));
        // Sends three request headers back as the body, joined by bars, so a test can read from
        // the saved file what the downloader sent.
        testing_support::WriteScript(
            m_docroot / "headers.cgi",
            "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
            "printf '%s|%s|%s' \"$HTTP_USER_AGENT\" \"$HTTP_CACHE_CONTROL\" \"$HTTP_PRAGMA\"\n");
        m_server = std::make_unique<testing_support::CHttpServer>(m_docroot.Path());
        ASSERT_TRUE(m_server->IsUp());
    }

    std::string Url(const std::string& path) const { return m_server->Url(path); }
    Pairs Progress() const { return testing_support::Progress(m_backend, m_wnd); }

    CTempDir m_docroot;
    CTempDir m_local;
    gui::CRecordingBackend m_backend;
    gui::HWND m_wnd = m_backend.NewWindow();
    std::unique_ptr<testing_support::CHttpServer> m_server;
    CHttpDownloader m_http{FastOptions()};
};

// The length is known after the open, before any body is saved. The save then gives the window the
// single pair {0, 3}, and closing drops the response.
TEST_F(HttpDownloaderTest, ThreeByteBodyIsSavedWithOneProgressMessage) {
    ASSERT_TRUE(m_http.OpenUrl(Url("/three.bin"), kFlags));
    EXPECT_EQ(m_http.m_dwLength, 3u);
    ASSERT_TRUE(m_http.SaveToFile(m_local / "three.bin", m_wnd));
    EXPECT_EQ(ReadText(m_local / "three.bin"), "abc");
    EXPECT_EQ(Progress(), (Pairs{{0, 3}}));
    EXPECT_TRUE(m_backend.Boxes().empty());
    m_http.CloseUrl();
    EXPECT_EQ(m_http.m_pResponse, nullptr);
}

// One downloader is used for both addresses, to show that nothing of the earlier success carries
// over. A 404 is a complete answer, so it clears m_bOk and refuses the save, but shows no box.
TEST_F(HttpDownloaderTest, NotFoundAfterSuccessRefusesTheSave) {
    ASSERT_TRUE(m_http.OpenUrl(Url("/three.bin"), kFlags));
    ASSERT_TRUE(m_http.SaveToFile(m_local / "three.bin", nullptr));
    EXPECT_FALSE(m_http.OpenUrl(Url("/missing.bin"), kFlags));
    EXPECT_FALSE(m_http.m_bOk);
    EXPECT_NE(m_http.m_pResponse, nullptr);  // held until the next open or close
    EXPECT_FALSE(m_http.SaveToFile(m_local / "missing.bin", m_wnd));
    EXPECT_FALSE(Exists(m_local / "missing.bin"));
    EXPECT_TRUE(m_backend.Boxes().empty());
}

// Only a status from 200 to 299 lets the save go ahead. A refusal by status stays silent, while a
// redirect that cannot be followed to its end shows one box.
TEST_F(HttpDownloaderTest, StatusDecidesTheResult) {
    struct Row {
        const char* path;
        bool ok;
        size_t boxes;
    };
    const Row rows[] = {
        {"/status299.cgi", true, 0},
        {"/status300.cgi", false, 0},  // no Location: nothing to follow
        {"/missing.bin", false, 0},
        {"/moved", true, 0},    // a redirect to /three.bin is followed
        {"/to-ftp", false, 1},  // a redirect to another protocol is not
        {"/loop", false, 1},    // nor an endless one
    };
    for (const Row& row : rows) {
        // The boxes add up over calls, so they are cleared to make each count belong to one row.
        m_backend.Clear();
        EXPECT_EQ(m_http.OpenUrl(Url(row.path), kFlags), row.ok) << row.path;
        EXPECT_EQ(m_backend.Boxes().size(), row.boxes) << row.path;
        // The save must agree with the open in each row: a failed open leaves nothing that could
        // be saved.
        EXPECT_EQ(m_http.SaveToFile(m_local / "out.bin", nullptr), row.ok) << row.path;
    }
    // The loop looks only at results, so the redirect is opened again to check that the body is
    // that of the target.
    ASSERT_TRUE(m_http.OpenUrl(Url("/moved"), kFlags));
    ASSERT_TRUE(m_http.SaveToFile(m_local / "moved.bin", nullptr));
    EXPECT_EQ(ReadText(m_local / "moved.bin"), "abc");
}

TEST_F(HttpDownloaderTest, EmptyBodyGivesAnEmptyFileAndNoWindowNoMessage) {
    // The old text makes the check meaningful: the file can only read as empty afterwards if the
    // save replaced it.
    WriteText(m_local / "empty.bin", "old");
    ASSERT_TRUE(m_http.OpenUrl(Url("/empty.bin"), kFlags));
    EXPECT_EQ(m_http.m_dwLength, 0u);
    ASSERT_TRUE(m_http.SaveToFile(m_local / "empty.bin", nullptr));
    EXPECT_EQ(ReadText(m_local / "empty.bin"), "");
    // With no window passed, the save must not record any event at all, neither progress nor a
    // box.
    EXPECT_TRUE(m_backend.Events().empty());
}

TEST_F(HttpDownloaderTest, RequestsCarryTheSessionParameters) {
    ASSERT_TRUE(m_http.OpenUrl(Url("/headers.cgi"), kFlags));
    ASSERT_TRUE(m_http.SaveToFile(m_local / "headers.txt", nullptr));
    EXPECT_EQ(ReadText(m_local / "headers.txt"), "_TORVAPatch|no-cache|no-cache");
}

// Covers two rules of a save: it uses up the response, so that each further save needs a new open,
// and it changes the target only when the whole body has been written.
TEST_F(HttpDownloaderTest, BodyIsSavedOnlyOnceAndReplacesTheFileWhole) {
    WriteText(m_local / "big.bin", "old");
    ASSERT_TRUE(m_http.OpenUrl(Url("/big.bin"), kFlags));
    ASSERT_TRUE(m_http.SaveToFile(m_local / "big.bin", nullptr));
    EXPECT_EQ(ReadText(m_local / "big.bin"), Pattern(20000));
    // The body was taken: a second save would be an empty file reported whole.
    EXPECT_FALSE(m_http.SaveToFile(m_local / "again.bin", nullptr));
    EXPECT_FALSE(Exists(m_local / "again.bin"));

    // A full disk: the save fails and the old file stays as it was.
    ASSERT_TRUE(m_http.OpenUrl(Url("/big.bin"), kFlags));
    WriteText(m_local / "big.bin", "old");
    {
        // The limit of 10000 bytes is half of the 20000 byte body, so writing starts well and
        // fails on the way. The inner block ends the limit before the checks below run.
        testing_support::CFileSizeLimit limit(10000);
        EXPECT_FALSE(m_http.SaveToFile(m_local / "big.bin", nullptr));
    }
    EXPECT_EQ(ReadText(m_local / "big.bin"), "old");
    EXPECT_EQ(FilesIn(m_local.Path()), 1u);  // no temporary file left
}

// The parent folder does not exist, so the file cannot be made. The window still gets its pair {0,
// 3}, so a progress message alone does not mean that a file was written.
TEST_F(HttpDownloaderTest, LocalFileThatCannotBeCreatedFailsTheSave) {
    ASSERT_TRUE(m_http.OpenUrl(Url("/three.bin"), kFlags));
    EXPECT_FALSE(m_http.SaveToFile(m_local / "missing/three.bin", m_wnd));
    EXPECT_EQ(Progress(), (Pairs{{0, 3}}));
}

TEST_F(HttpDownloaderTest, HttpsCertificatesAreVerified) {
    CTempDir tls;
    // Key and certificate go into the same file, because ssl.pemfile is the only file the server
    // is given below.
    const std::string pem = tls / "server.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
        "/CN=127.0.0.1 -keyout " +
        pem + " -out " + pem + " >/dev/null 2>&1";
    // The certificate is signed with its own key, so no known authority vouches for it. The test
    // needs the openssl program in PATH.
    ASSERT_EQ(std::system(command.c_str()), 0);
    testing_support::CHttpServer https(
        m_docroot.Path(),
        "server.modules += (\"mod_openssl\")\nssl.engine = \"enable\"\nssl.pemfile = \"" + pem +
            "\"\n");
    ASSERT_TRUE(https.IsUp());
    const std::string url = "https://127.0.0.1:" + std::to_string(https.Port()) + "/three.bin";
    EXPECT_FALSE(m_http.OpenUrl(url, kFlags));
    ASSERT_EQ(m_backend.Boxes().size(), 1u);
    // Looks for one word only, so the rest of the message may change freely.
    EXPECT_NE(m_backend.Boxes()[0].find("certificate"), std::string::npos) << m_backend.Boxes()[0];
}

// The scripted peer's answers.

class HttpFaultTest : public ::testing::Test {
protected:
    CTempDir m_local;
    gui::CRecordingBackend m_backend;
    CHttpDownloader m_http{FastOptions()};

    // The path is the same for all peers, since a peer's answer comes from its handler and not
    // from the address.
    static std::string Url(const CFaultPeer& peer) {
        return "http://127.0.0.1:" + std::to_string(peer.Port()) + "/file";
    }
};

// Six attempts are made for one open, but the user sees a single box at the end and not one for
// each attempt.
TEST_F(HttpFaultTest, TransferErrorsAreTriedSixTimesThenShownOnce) {
    // Refused: nothing listens.
    EXPECT_FALSE(m_http.OpenUrl(
        "http://127.0.0.1:" + std::to_string(testing_support::RefusedPort()) + "/file", kFlags));
    ASSERT_EQ(m_backend.Boxes().size(), 1u);
    // The first letter is left out so that both "Connect" and "connect" match.
    EXPECT_NE(m_backend.Boxes()[0].find("onnect"), std::string::npos) << m_backend.Boxes()[0];

    // A server that closes every connection without answering counts the attempts.
    m_backend.Clear();
    // The handler reads the request before it returns. Closing a socket with unread bytes would
    // reset the connection, which is a different failure from a close without an answer.
    CFaultPeer closer([](CPeerConnection& c) {
        std::string head;
        c.ReadRequestHead(head);
    });
    EXPECT_FALSE(m_http.OpenUrl(Url(closer), kFlags));
    // The peer is stopped before its count is read, so no late connection can change the number.
    closer.Stop();
    EXPECT_EQ(closer.Connections(), 6);
    EXPECT_EQ(m_backend.Boxes().size(), 1u);
}

// The box names the server and what to check before libcurl's own description.
TEST_F(HttpFaultTest, FailedOpenTellsThePlayerWhichServerAndWhatToCheck) {
    CFaultPeer silent([](CPeerConnection& c) { c.Stall(); });
    struct Row {
        const char* what;
        std::string url;
        const char* lead;
        const char* detail;  // part of libcurl's text
    };
    const Row rows[] = {
        {"refused",
         "http://user:secret@127.0.0.1:" + std::to_string(testing_support::RefusedPort()) + "/f",
         "The server 127.0.0.1 cannot be reached. Check the network connection, and that no "
         "firewall blocks the launcher.\n\n",
         "onnect"},
        {"name not found", "http://publisher.invalid/f",
         "The server publisher.invalid could not be found. Check the network connection.\n\n",
         "resolve"},
        {"connected, then silent", Url(silent), "The download from 127.0.0.1 failed.\n\n", "slow"},
    };
    for (const Row& row : rows) {
        m_backend.Clear();
        EXPECT_FALSE(m_http.OpenUrl(row.url, kFlags)) << row.what;
        ASSERT_EQ(m_backend.Boxes().size(), 1u) << row.what;
        const std::string box = m_backend.Boxes()[0];
        EXPECT_EQ(box.rfind(row.lead, 0), 0u) << row.what << ": " << box;
        EXPECT_NE(box.find(row.detail, std::strlen(row.lead)), std::string::npos)
            << row.what << ": " << box;
        EXPECT_EQ(box.find("secret"), std::string::npos) << box;
    }
}

// The refusal comes before there is any response, so m_pResponse stays null, unlike after a 404,
// where the response is held.
TEST_F(HttpFaultTest, OnlyWebAddressesAreOpened) {
    // A server list naming another protocol cannot make the downloader read local files.
    EXPECT_FALSE(m_http.OpenUrl("file:///etc/hostname", kFlags));
    EXPECT_EQ(m_backend.Boxes().size(), 1u);
    EXPECT_EQ(m_http.m_pResponse, nullptr);
}

// The peer takes the connection and then says nothing. A timeout counts as a transfer error, so it
// too is tried six times and shown once.
TEST_F(HttpFaultTest, SilentServerHitsTheTimeLimit) {
    CFaultPeer silent([](CPeerConnection& c) { c.Stall(); });
    EXPECT_FALSE(m_http.OpenUrl(Url(silent), kFlags));
    silent.Stop();
    EXPECT_EQ(silent.Connections(), 6);
    EXPECT_EQ(m_backend.Boxes().size(), 1u);
}

// The peer promises 100 bytes and sends 40. The open succeeds because the head is complete, so the
// loss must show up in the save, which leaves the old file as the only one in the folder.
TEST_F(HttpFaultTest, CutOrStalledBodiesFailTheSaveAndKeepTheOldFile) {
    struct Row {
        const char* what;
        bool stall;
    };
    const Row rows[] = {{"body cut short", false}, {"body stalls", true}};
    for (const Row& row : rows) {
        // The handler holds a reference to row. That works because the peer is destroyed at the
        // end of each pass, before the loop moves on.
        CFaultPeer peer([&row](CPeerConnection& c) {
            std::string head;
            if (!c.ReadRequestHead(head)) return;
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'));
            if (row.stall) c.Stall();
        });
        WriteText(m_local / "file", "old");
        ASSERT_TRUE(m_http.OpenUrl(Url(peer), kFlags)) << row.what;
        EXPECT_EQ(m_http.m_dwLength, 100u);
        EXPECT_FALSE(m_http.SaveToFile(m_local / "file", nullptr)) << row.what;
        EXPECT_EQ(ReadText(m_local / "file"), "old") << row.what;
        EXPECT_EQ(FilesIn(m_local.Path()), 1u) << row.what;
        m_http.CloseUrl();
    }
}

// The open is over once the final head is in: a response cut or stalled before its
// first body byte opens (no box, no further attempt) and fails in the save.
TEST_F(HttpFaultTest, BodyLostRightAfterTheHeadFailsTheSaveNotTheOpen) {
    for (const bool stall : {false, true}) {
        CFaultPeer peer([stall](CPeerConnection& c) {
            std::string head;
            if (!c.ReadRequestHead(head)) return;
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
            if (stall) c.Stall();
        });
        WriteText(m_local / "file", "old");
        ASSERT_TRUE(m_http.OpenUrl(Url(peer), kFlags)) << stall;
        EXPECT_EQ(m_http.m_dwLength, 100u);
        EXPECT_FALSE(m_http.SaveToFile(m_local / "file", nullptr)) << stall;
        EXPECT_EQ(ReadText(m_local / "file"), "old");
        peer.Stop();
        // One connection proves that the failed save did not ask for the body again.
        EXPECT_EQ(peer.Connections(), 1) << stall;
        EXPECT_TRUE(m_backend.Boxes().empty()) << stall;
        m_http.CloseUrl();
    }
}

// A space cannot be sent in a request line; the address is refused as malformed rather
// than sent encoded to a path the publisher never named.
TEST_F(HttpFaultTest, AddressWithASpaceIsRefusedUnsent) {
    // The peer would answer any request with a good response, so a failed open together with zero
    // connections shows that the address was refused before connecting.
    CFaultPeer peer([](CPeerConnection& c) {
        std::string head;
        if (c.ReadRequestHead(head)) c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    EXPECT_FALSE(m_http.OpenUrl("http://127.0.0.1:" + std::to_string(peer.Port()) + "/sv 1/Compress.fix",
                                kFlags));
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 0);
    ASSERT_EQ(m_backend.Boxes().size(), 1u);
}

TEST_F(HttpFaultTest, BodiesLongerThanAllowedDoNotFillTheDisk) {
    // With a stated length the body is that long, whatever follows it.
    CFaultPeer stated([](CPeerConnection& c) {
        // Ten letters follow a stated length of 3, so only "abc" is saved and the save still
        // succeeds.
        std::string head;
        if (c.ReadRequestHead(head))
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabcdefghij");
    });
    ASSERT_TRUE(m_http.OpenUrl(Url(stated), kFlags));
    ASSERT_TRUE(m_http.SaveToFile(m_local / "stated", nullptr));
    EXPECT_EQ(ReadText(m_local / "stated"), "abc");

    // Without one, the body may not pass the cap.
    CHttpOptions options = FastOptions();
    // The cap applies to answers without a Content-Length. Here 5000 bytes meet a cap of 1000, so
    // the save fails and leaves no file.
    options.m_nMaxUnstatedBody = 1000;
    CHttpDownloader capped(options);
    CFaultPeer unstated([](CPeerConnection& c) {
        std::string head;
        if (c.ReadRequestHead(head))
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'y'));
    });
    ASSERT_TRUE(capped.OpenUrl(Url(unstated), kFlags));
    // 0 stands for an unstated length here, and an empty body gives the same value, so m_dwLength
    // alone cannot tell the two apart.
    EXPECT_EQ(capped.m_dwLength, 0u);
    EXPECT_FALSE(capped.SaveToFile(m_local / "unstated", nullptr));
    EXPECT_FALSE(Exists(m_local / "unstated"));
}

// A cap holds a body of exactly its size and refuses one byte more, with or without a
// stated length; a refused body leaves the earlier file as it was.
TEST_F(HttpFaultTest, CapsTakeABodyOfTheirSizeAndNotOneByteMore) {
    struct Row {
        size_t body;
        bool stated;
        uint64_t unstatedCap;  // the downloader's option
        uint64_t saveCap;      // the caller's cap for this file
        bool saved;
    };
    // UINT32_MAX takes a cap out of play, so each row tests one cap alone. The last pair shows
    // that the caller's cap also holds for a stated length: 3000 bytes pass a cap of 3000 and fail
    // one of 2999.
    const Row rows[] = {
        {1000, false, 1000, UINT32_MAX, true},  {1001, false, 1000, UINT32_MAX, false},
        {2000, false, UINT32_MAX, 2000, true},  {2001, false, UINT32_MAX, 2000, false},
        {3000, true, UINT32_MAX, 3000, true},   {3000, true, UINT32_MAX, 2999, false},
    };
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.body) + (row.stated ? " stated" : " unstated") +
                                 ", caps " + std::to_string(row.unstatedCap) + "/" +
                                 std::to_string(row.saveCap);
        CFaultPeer peer([&row](CPeerConnection& c) {
            std::string head;
            if (!c.ReadRequestHead(head)) return;
            const std::string length =
                row.stated ? "Content-Length: " + std::to_string(row.body) + "\r\n" : "";
            // Without a stated length only the end of the connection marks the end of the body,
            // hence the close.
            c.Send("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" +
                   std::string(row.body, 'z'));
        });
        // The options are given when a downloader is made, so each row needs its own.
        CHttpOptions options = FastOptions();
        options.m_nMaxUnstatedBody = row.unstatedCap;
        CHttpDownloader http(options);
        WriteText(m_local / "file", "old");
        ASSERT_TRUE(http.OpenUrl(Url(peer), kFlags)) << what;
        EXPECT_EQ(http.SaveToFile(m_local / "file", nullptr, row.saveCap), row.saved) << what;
        EXPECT_EQ(ReadText(m_local / "file"), row.saved ? std::string(row.body, 'z') : "old") << what;
        EXPECT_EQ(FilesIn(m_local.Path()), 1u) << what;
    }
}

// A server that trickles (here 100 bytes a second) is below the rate floor: the save
// fails after the stall period instead of holding the job for as long as it trickles.
TEST_F(HttpFaultTest, TrickleBelowTheRateFloorFailsTheSave) {
    CFaultPeer trickle([](CPeerConnection& c) {
        std::string head;
        if (!c.ReadRequestHead(head)) return;
        if (!c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        // Ten bytes every 100 ms make 100 bytes a second, and 100 rounds last about ten seconds.
        // That is twice the bound checked below, so a save that merely waited for the end would
        // miss it. The Stopping check lets the peer be stopped early.
        for (int i = 0; i < 100 && !c.Peer().Stopping(); ++i) {
            if (!c.Send(std::string(10, 't'))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(m_http.OpenUrl(Url(trickle), kFlags));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_http.SaveToFile(m_local / "file", nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(Exists(m_local / "file"));
}

// A server that sends every file gzip-compressed, whatever the request accepts (nginx
// with gzip_static always, and only the .gz files on disk): each file is saved as it
// was before it was compressed, and a cap counts the decoded bytes, not the compressed
// ones the server states.
TEST(HttpCompressedTest, AlwaysCompressingServerGivesTheFilesThemselves) {
    CTempDir docroot;
    CTempDir local;
    std::string list;
    for (int region = 1; region <= 40; ++region)
        list += "[Region" + std::to_string(region) + "]\r\nName=Region " + std::to_string(region) +
                "\r\nFTPURL=patch.example\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"Config.ini", list},
        {"Compress.fix", Pattern(200000)},
        // Does not compress: the gzip file is longer than the file itself.
        {"noise.bin", testing_support::Noise(4096, 7)},
    };
    for (const auto& [name, bytes] : files) {
        WriteText(docroot / name, bytes);
        ASSERT_EQ(std::system(("gzip -n -9 '" + docroot / name + "'").c_str()), 0);
    }
    std::filesystem::permissions(docroot.Path(), std::filesystem::perms(0755));
    testing_support::CNginxServer server(docroot.Path(), "gzip_static always;");
    ASSERT_TRUE(server.IsUp()) << server.Error();

    struct Row {
        const char* name;
        int64_t capLess;  // the cap: the file's size less this
        bool saved;
    };
    const Row rows[] = {
        {"Config.ini", 0, true},
        {"Compress.fix", 0, true},
        {"noise.bin", 0, true},
        {"Compress.fix", 1, false},
    };
    for (const Row& row : rows) {
        const std::string& bytes =
            std::find_if(std::begin(files), std::end(files), [&](const auto& f) {
                return row.name == std::string(f.first);
            })->second;
        const std::string what =
            std::string(row.name) + " capped at size - " + std::to_string(row.capLess);
        CHttpDownloader http(FastOptions());
        WriteText(local / "file", "old");
        ASSERT_TRUE(http.OpenUrl(server.Url(std::string("/") + row.name), kFlags)) << what;
        EXPECT_EQ(http.SaveToFile(local / "file", nullptr, bytes.size() - row.capLess), row.saved)
            << what;
        EXPECT_EQ(ReadText(local / "file") == bytes, row.saved) << what;
        if (!row.saved) {
            EXPECT_EQ(ReadText(local / "file"), "old") << what;
        }
    }
}

// Names under .invalid never resolve, so the open can only succeed through the proxy. The noted
// request line holds the full address, which is the form a client uses towards a proxy.
TEST_F(HttpFaultTest, ProxyComesFromTheEnvironment) {
    CFaultPeer proxy([](CPeerConnection& c) {
        std::string head;
        if (!c.ReadRequestHead(head)) return;
        c.Peer().Note(head.substr(0, head.find('\n')));
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
    setenv("http_proxy", address.c_str(), 1);
    // The result is kept and checked only after unsetenv. A failed assertion returns from the test
    // at once and would leave the proxy set for the tests that follow in this process.
    const bool opened = m_http.OpenUrl("http://patch.invalid/list.txt", kFlags);
    unsetenv("http_proxy");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(m_http.SaveToFile(m_local / "list.txt", nullptr));
    EXPECT_EQ(ReadText(m_local / "list.txt"), "ok");
    proxy.Stop();
    EXPECT_EQ(proxy.Notes(),
              std::vector<std::string>{"GET http://patch.invalid/list.txt HTTP/1.1"});
}

}  // namespace
