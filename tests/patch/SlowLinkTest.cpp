// A whole job across a slow, lossy link: the publisher's real servers in this test's
// own network namespace, the headless runner in a second one, the two joined by a
// link that delays every frame by 100 ± 20 ms each way and loses 2 % of the frames
// arriving at each end. The same job on loopback, in the same run, gives the time to
// set beside it; both times and the link's measured round trip and loss are printed,
// not asserted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/net/PeerProcess.h"
#include "tests/support/Noise.h"
#include "tests/patch/GameFolder.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/JobRun.h"
#include "tests/patch/SlowLink.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

const SLinkSettings kLink{"10.213.0.1", "10.213.0.2", 100, 20, 2};
constexpr int kPings = 400;
constexpr int kJobTimeoutSeconds = 200;

using testing_support::Noise;

// A release of about 3.6 MiB in nested folders, most of it in files that span packages.
void WriteRelease(const std::string& root) {
    fs::create_directories(root + "data/maps");
    fs::create_directories(root + "data/sound");
    fs::create_directories(root + "data/ui");
    WriteText(root + "Skyvault.dat", "client data v2");
    WriteText(root + "data/maps/map01.dat", Noise(1200000, 1));
    WriteText(root + "data/maps/map02.dat", Noise(900000, 2));
    WriteText(root + "data/sound/music.dat", Noise(1000000, 3));
    WriteText(root + "data/ui/atlas.dat", Noise(650000, 4));
    WriteText(root + "data/ui.cfg", "ui v2");
}

// One counter of this network namespace's TCP, from a file of /proc/self/net where a
// line of names that starts with `group` is followed by a line of their values.
long TcpCounter(const std::string& file, const std::string& group, const std::string& counter) {
    std::ifstream in("/proc/self/net/" + file);
    for (std::string names, values; std::getline(in, names) && std::getline(in, values);) {
        if (names.rfind(group + ":", 0) != 0) continue;
        std::istringstream n(names), v(values);
        for (std::string name, value; n >> name && v >> value;)
            if (name == counter) return std::stol(value);
    }
    ADD_FAILURE() << "no " << group << " " << counter << " in /proc/self/net/" << file;
    return 0;
}

// The segments that this namespace's servers sent again: all of them, and the tail
// loss probes among them, which TCP also sends on a link that loses nothing (an
// acknowledgement that is merely late, as on a busy loopback).
struct SResent {
    long segments = 0;
    long probes = 0;
    static SResent Now() {
        return {TcpCounter("snmp", "Tcp", "RetransSegs"),
                TcpCounter("netstat", "TcpExt", "TCPLossProbes")};
    }
    SResent operator-(const SResent& before) const {
        return {segments - before.segments, probes - before.probes};
    }
};

struct SJobRun {
    CJobRun job;
    SResent resent;  // what the servers sent again meanwhile
};

// Runs the headless runner to its end. Its error output goes to `errorLog`. A runner
// left behind by a test process that is killed would hold the player's namespace.
SJobRun RunJob(const std::vector<std::string>& runner, const std::string& errorLog) {
    std::vector<std::string> argv{"/usr/bin/setpriv", "--pdeathsig", "KILL"};
    argv.insert(argv.end(), runner.begin(), runner.end());
    const SResent resentBefore = SResent::Now();
    SJobRun run{RunProgram(argv, kJobTimeoutSeconds, errorLog), {}};
    run.resent = SResent::Now() - resentBefore;
    EXPECT_FALSE(run.job.m_bTimedOut) << "the job did not end within " << kJobTimeoutSeconds << " s";
    return run;
}

class SlowLinkTest : public CGameFolderTest {
protected:
    // A folder as a player has it before the first job: the launcher's files and the
    // stand-in client, no game data.
    void MakeGameFolder(const std::string& folder) {
        WriteText(folder + "Orvix.exe", "launcher v1");
        WriteText(folder + "Interface.dll", "skin v1");
        if (folder != m_game.Path())
            fs::copy_file(m_game / "Skyvault.exe", folder + "Skyvault.exe");
    }

    // The job ended with the client started, and every file of the release is in the
    // game folder with the release's bytes.
    void ExpectInstalled(const SJobRun& run, const std::string& folder) {
        EXPECT_EQ(run.job.m_nExitCode, 0) << run.job.Text();
        EXPECT_TRUE(run.job.Has("launch: " + folder + "Skyvault.exe 127.0.0.1:7000")) << run.job.Text();
        int files = 0;
        for (auto& e : fs::recursive_directory_iterator(m_release.Path())) {
            if (!e.is_regular_file()) continue;
            ++files;
            const std::string rel = fs::relative(e.path(), m_release.Path());
            EXPECT_TRUE(fs::is_regular_file(folder + rel)) << rel << " is missing";
            EXPECT_TRUE(ReadText(folder + rel) == ReadText(e.path()))
                << rel << " differs from the release";
        }
        EXPECT_EQ(files, 6);
    }

    CTempDir m_release;
    CTempDir m_logs;
};

TEST_F(SlowLinkTest, WholeJobAcrossASlowLossyLinkInstallsTheRelease) {
    if (!g_inPrivateNetwork || geteuid() != 0)
        GTEST_SKIP() << "needs root for its network namespaces";

    CSlowLink link(kLink);
    ASSERT_TRUE(link.IsUp()) << link.Error();
    CPublisher publisher(0, 0, kLink.publisherAddr);
    ASSERT_TRUE(publisher.IsUp());
    publisher.WriteServerList("1.0");
    publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"}, {"Interface.dll", "skin v1"}});
    WriteRelease(m_release.Path());
    publisher.PublishRelease(m_release.Path(), "524288");
    const size_t packages =
        std::distance(fs::directory_iterator(publisher.Packages()), fs::directory_iterator());
    EXPECT_GE(packages, 7u);

    // The link is as slow and as lossy as it was built: each ping crosses it twice.
    const SPingFigures ping = link.PingPublisher(kPings);
    ASSERT_EQ(ping.sent, kPings);
    EXPECT_GE(ping.minMs, 2.0 * (kLink.delayMs - kLink.jitterMs) - 1);
    EXPECT_GT(ping.LossPercent(), 0.0);
    EXPECT_LT(ping.LossPercent(), 20.0);

    // The same job on loopback: the runner in this namespace, where the publisher's
    // address is local.
    CTempDir loopbackGame;
    MakeGameFolder(loopbackGame.Path());
    const SJobRun loopback = RunJob(
        {ORVIX_JOB, loopbackGame.Path(), "--publisher", publisher.Url()}, m_logs / "loopback.err");
    ExpectInstalled(loopback, loopbackGame.Path());

    // Across the link: the runner in the player's namespace.
    MakeGameFolder(m_game.Path());
    const SJobRun slow =
        RunJob(link.InPlayer({ORVIX_JOB, m_game.Path(), "--publisher", publisher.Url()}),
               m_logs / "slow.err");
    ExpectInstalled(slow, m_game.Path());
    // The servers' data was lost on the way, found missing and sent again, and still
    // arrived whole.
    EXPECT_GT(slow.resent.segments - slow.resent.probes, 0);

    std::printf("link: %d ms ± %d ms each way, %d %% of arriving frames lost at each end\n",
                kLink.delayMs, kLink.jitterMs, kLink.lossPercent);
    std::printf("ping: round trip min/avg/max %.1f/%.1f/%.1f ms, %d of %d lost (%.1f %%)\n",
                ping.minMs, ping.avgMs, ping.maxMs, ping.sent - ping.received, ping.sent,
                ping.LossPercent());
    std::printf("job (%zu packages): loopback %.2f s, slow link %.2f s (%.1f times as long)\n",
                packages, loopback.job.m_dSeconds, slow.job.m_dSeconds, slow.job.m_dSeconds / loopback.job.m_dSeconds);
    std::printf(
        "TCP segments the servers sent again (tail loss probes among them): loopback %ld (%ld), "
        "slow link %ld (%ld)\n",
        loopback.resent.segments, loopback.resent.probes, slow.resent.segments, slow.resent.probes);
}

}  // namespace
