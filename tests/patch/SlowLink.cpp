/*
 * Starts the helper script that builds the link, waits for it to report the player's process, and
 * then runs commands in that process's network namespace. The constructor does all the setup and
 * throws nothing of its own on failure: it leaves the pid at 0 and a reason in m_error, so callers
 * check IsUp before using InPlayer or PingPublisher. The helper has to stay alive as long as the
 * link is used.
 */
#include "tests/patch/SlowLink.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/ProgramRun.h"

#ifndef ORVIX_PEERS_DIR
#error "ORVIX_PEERS_DIR must name tests/peers"
#endif

namespace testing_support {

namespace {

// How long the constructor waits for the helper's first line, 30 seconds.
constexpr int kReadyTimeoutMs = 30000;

}  // namespace

CSlowLink::CSlowLink(const SLinkSettings& settings) : m_settings(settings) {
    if (geteuid() != 0) {
        m_error = "the link needs root";
        return;
    }
    // The helper is the first process of a PID namespace of its own, so that whatever
    // it started ends with it; unshare hands it a TERM when unshare itself is killed,
    // and is killed when this process ends.
    const std::vector<std::string> argv{"/usr/bin/setpriv",
                                        "--pdeathsig",
                                        "KILL",
                                        "/usr/bin/unshare",
                                        "--pid",
                                        "--kill-child=TERM",
                                        "/bin/sh",
                                        std::string(ORVIX_PEERS_DIR) + "/slow_link.sh",
                                        m_dir.Path(),
                                        settings.publisherAddr,
                                        settings.playerAddr,
                                        std::to_string(settings.delayMs),
                                        std::to_string(settings.jitterMs),
                                        std::to_string(settings.lossPercent)};
    if (!m_helper.Start(argv, m_dir / "helper.err")) {
        m_error = "/usr/bin/setpriv could not be run";
        return;
    }
    std::string line;
    // Only a line that begins with "READY " counts. The pid follows those six characters, so
    // "READY 4321" gives 4321.
    if (m_helper.ReadLine(line, kReadyTimeoutMs) && line.rfind("READY ", 0) == 0) {
        m_nPlayerPid = std::atol(line.c_str() + 6);
        return;
    }
    // The helper is stopped first, so that its outcome and error output are final when the message
    // quotes them.
    m_helper.Kill();
    m_error = "the slow link did not come up (" +
              (line.empty() ? std::string("no READY line") : "it said \"" + line + "\"") +
              "); it " + m_helper.Outcome() + ", error output:\n" + m_helper.ErrorOutput();
    std::fprintf(stderr, "%s\n", m_error.c_str());
}

CSlowLink::~CSlowLink() {
    // unshare waits out a TERM; killed, it passes a TERM on to the helper.
    m_helper.Kill();
}

// Only the network namespace changes, so the command sees the same files and paths as the test.
// The arguments stay separate and need no shell quoting.
std::vector<std::string> CSlowLink::InPlayer(const std::vector<std::string>& argv) const {
    std::vector<std::string> command{"/usr/bin/nsenter",
                                     "--net=/proc/" + std::to_string(m_nPlayerPid) + "/ns/net"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

SPingFigures CSlowLink::PingPublisher(int count) const {
    SPingFigures figures;
    const CRunResult run =
        RunProgram(InPlayer({"/usr/bin/ping", "-q", "-n", "-c", std::to_string(count), "-i", "0.01",
                             "-W", "3", m_settings.publisherAddr}));
    std::istringstream out(run.m_strOut);
    for (std::string line; std::getline(out, line);) {
        // A line that doesn't match leaves the figures as they were, so both patterns can be tried
        // on each line. "400 packets transmitted, 392 received" sets 400 and 392, a loss of 2 %.
        std::sscanf(line.c_str(), "%d packets transmitted, %d received", &figures.sent,
                    &figures.received);
        // ping prints this line only if replies came back; when all are lost the times stay 0.
        std::sscanf(line.c_str(), "rtt min/avg/max/mdev = %lf/%lf/%lf", &figures.minMs,
                    &figures.avgMs, &figures.maxMs);
    }
    // Nothing sent means ping itself failed. The caller gets zeros, and LossPercent then returns 0
    // too, so `sent` has to be checked first.
    if (figures.sent == 0)
        std::fprintf(stderr, "ping across the link gave no figures:\n%s%s\n", run.m_strOut.c_str(),
                     run.m_strErr.c_str());
    return figures;
}

}  // namespace testing_support
