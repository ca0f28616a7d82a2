#pragma once
// A slow, lossy link from the test's network namespace (the publisher's) to a second
// one (the player's), built by tests/peers/slow_link.sh: a tap at each end, a wire
// that delays every frame both ways, and a share of the frames lost where they arrive.
// Everything the link started ends with the object, and with the test process if that
// ends first. Needs root and the test's own network namespace.

#include <string>
#include <vector>

#include "tests/net/PeerProcess.h"
#include "tests/support/TempDir.h"

namespace testing_support {

struct SLinkSettings {
    std::string publisherAddr;  // this namespace's end
    std::string playerAddr;     // the player's end
    int delayMs = 0;            // each way
    int jitterMs = 0;           // each way, spread evenly around the delay
    int lossPercent = 0;        // of the frames arriving at each end
};

// What a run of ping across the link found.
struct SPingFigures {
    int sent = 0;
    int received = 0;
    double minMs = 0, avgMs = 0, maxMs = 0;
    double LossPercent() const { return sent > 0 ? 100.0 * (sent - received) / sent : 0; }
};

class CSlowLink {
public:
    explicit CSlowLink(const SLinkSettings& settings);
    ~CSlowLink();
    CSlowLink(const CSlowLink&) = delete;
    CSlowLink& operator=(const CSlowLink&) = delete;

    bool IsUp() const { return m_nPlayerPid > 0; }
    // Why the link is not up, with the helper's error output; empty when it is.
    const std::string& Error() const { return m_error; }
    // `argv` as a command run in the player's namespace.
    std::vector<std::string> InPlayer(const std::vector<std::string>& argv) const;
    // `count` pings from the player to the publisher, 10 ms apart.
    SPingFigures PingPublisher(int count) const;

private:
    SLinkSettings m_settings;
    CTempDir m_dir;
    CPeerProcess m_helper;
    long m_nPlayerPid = 0;
    std::string m_error;
};

}  // namespace testing_support
