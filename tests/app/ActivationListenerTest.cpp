// The running launcher's side of the single-instance channel on a real GLib loop: a peer
// that trickles its request holds up neither the loop nor a real second launcher.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ActivationListener.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
const char* const kName = "Skyvault Launcher";

TEST(ActivationListenerTest, ASlowPeerHoldsUpNeitherTheLoopNorTheNextLauncher) {
    testing_support::CTempDir dir;
    os::CInstanceChannel channel(kName, dir.Path());
    ASSERT_EQ(channel.Listen(), os::CInstanceChannel::ListenResult::Listening);
    std::vector<std::string> tokens;
    CActivationListener listener(
        channel, [] { return true; }, [&](const std::string& token) { tokens.push_back(token); });

    // A well-formed request, one byte every 0.9 s: what got through before the listener
    // hung up.
    constexpr std::string_view kSlowRequest = "ACTIVATE 0x40C slow-peer\n";
    std::atomic<int> slowSent{-1};
    std::atomic<bool> slowConnected{false};
    std::thread slow([&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, (dir / kName).c_str());
        int sent = 0;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            slowConnected = true;
            for (char c : kSlowRequest) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 0) > 0 || send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;  // hung up
                ++sent;
                std::this_thread::sleep_for(900ms);
            }
        }
        close(fd);
        slowSent = sent;
    });
    // A real second launcher, once the slow one is in.
    std::atomic<int> asked{-1};
    std::thread second([&] {
        while (!slowConnected) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        asked = os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 3000, "second") ? 1 : 0;
    });

    // The window's loop, with a tick that shows whether it keeps answering.
    struct Tick {
        Clock::time_point last = Clock::now();
        Clock::duration longestGap{};
    } tick;
    const guint ticker = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Tick*>(data);
            const Clock::time_point now = Clock::now();
            t->longestGap = std::max(t->longestGap, now - t->last);
            t->last = now;
            return G_SOURCE_CONTINUE;
        },
        &tick);
    const Clock::time_point watchdog = Clock::now() + 30s;
    while ((slowSent < 0 || asked < 0) && Clock::now() < watchdog)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(ticker);
    slow.join();
    second.join();

    EXPECT_EQ(asked, 1) << "the second launcher was answered while the slow peer trickled";
    EXPECT_EQ(tokens, std::vector<std::string>{"second"});
    EXPECT_LT(slowSent, static_cast<int>(kSlowRequest.size())) << "the slow peer was cut off";
    EXPECT_LT(tick.longestGap, 900ms) << "the loop never waited for the slow peer's next byte";
}

}  // namespace
