// A program that links the engine as the launcher does: the process-wide objects are
// built in their order before main, and at its end a running job is stopped and joined
// before they are destroyed. The probe runs from a game folder of its own, since the
// manager takes the executable's folder as the game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/net/FaultPeer.h"
#include "tests/net/PeerProcess.h"
#include "tests/support/TempDir.h"

using testing_support::CFaultPeer;
using testing_support::CPeerConnection;
using testing_support::CPeerProcess;
using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;
namespace fs = std::filesystem;

namespace {

class StartOrderTest : public ::testing::Test {
protected:
    StartOrderTest() {
        fs::copy_file(ORVIX_START_ORDER_PROBE, m_probe);
        WriteText(m_game / "Config.ini", "[common]\r\nFtpPath=patch\r\nHttpPath=/sv\r\n");
        m_oldCwd = fs::current_path();
        fs::current_path(m_game.Path());
    }
    ~StartOrderTest() override { fs::current_path(m_oldCwd); }

    // Runs the probe; its output lines, exit code and error output.
    struct Result {
        std::vector<std::string> lines;
        int exitCode = -2;
        std::string errors;
    };
    Result Run(const std::vector<std::string>& args, int timeoutMs) {
        std::vector<std::string> argv{m_probe};
        argv.insert(argv.end(), args.begin(), args.end());
        CPeerProcess probe;
        Result r;
        EXPECT_TRUE(probe.Start(argv, m_game / "errors.txt"));
        for (std::string line; probe.ReadLine(line, timeoutMs);) r.lines.push_back(line);
        r.exitCode = probe.Wait(timeoutMs);
        r.errors = ReadText(m_game / "errors.txt");
        return r;
    }

    CTempDir m_game;
    const std::string m_probe = m_game / "Orvix.exe";
    fs::path m_oldCwd;
};

TEST_F(StartOrderTest, ManagerBuiltAtLoadFindsItsLocationsAndFolders) {
    const Result r = Run({}, 10000);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::string game = m_game.Path();
    EXPECT_EQ(r.lines, (std::vector<std::string>{"module=" + game, "fix=" + game + "fix/",
                                                 "temp=" + game + "_Temp/",
                                                 "compress=/sv/Compress.fix"}));
    EXPECT_TRUE(fs::is_directory(m_game / "fix"));
    EXPECT_TRUE(fs::is_directory(m_game / "_Temp"));
}

TEST_F(StartOrderTest, EndOfProgramStopsAndJoinsTheRunningJob) {
    CFaultPeer server([](CPeerConnection& c) {
        std::string head;
        if (c.ReadRequestHead(head)) c.Peer().Note("request");
        c.Stall();
    });
    const Result r = Run({"job", std::to_string(server.Port())}, 15000);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "ended");
    EXPECT_EQ(server.Notes().size(), 1u);
}

TEST_F(StartOrderTest, EndWithoutShutDownIsCaughtBeforeAnythingIsDestroyed) {
    CFaultPeer server([](CPeerConnection& c) { c.Stall(); });
    const Result r = Run({"job", std::to_string(server.Port()), "--no-shutdown"}, 15000);
    EXPECT_EQ(r.exitCode, -1);  // aborted
    EXPECT_NE(r.errors.find("Update manager destroyed while its worker runs"), std::string::npos)
        << r.errors;
}

}  // namespace
