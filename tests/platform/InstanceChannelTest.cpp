/*
 * Plays both sides of the launcher handshake in one process: a listener in a fresh temporary
 * directory serves one request on a thread while the test thread asks, and the join comes before
 * the results are read. The other cases leave no socket, a dead one or a foreign server at that
 * name and expect the asker to find no launcher.
 */
#include "platform/os/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;

namespace {

const char* const kName = "Skyvault Launcher";

TEST(InstanceChannelTest, SecondLauncherFindsFirstAndGetsItsAnswer) {
    CTempDir dir;
    os::CInstanceChannel first(kName, dir.Path());
    ASSERT_TRUE(first.Listen());

    // The second one cannot take the name while the first lives.
    os::CInstanceChannel second(kName, dir.Path());
    EXPECT_FALSE(second.Listen());

    std::atomic<int> activations{0};
    std::atomic<bool> answered{false};
    // Starts as something other than the expected empty token, so a handler that never ran cannot
    // pass. It needs no atomic, as the join orders the write before the read.
    std::string token = "unset";
    std::thread server([&] {
        // The answer goes out only after the handler has run.
        answered = first.ServeOne([&](const std::string& t) { ++activations; token = t; }, 5000);
    });
    EXPECT_TRUE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 5000));
    server.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(token, "");
}

// The asking launcher's start-up id reaches the first one; a token that is not plain
// printable text is not sent at all.
TEST(InstanceChannelTest, StartUpIdTravelsWithTheRequest) {
    CTempDir dir;
    os::CInstanceChannel first(kName, dir.Path());
    ASSERT_TRUE(first.Listen());
    // A rejected token still activates the first launcher, which then sees an empty one. The last
    // row is one character over the limit.
    for (const auto& [sent, received] : std::vector<std::pair<std::string, std::string>>{
             {"orvix-4242_TIME123456", "orvix-4242_TIME123456"}, {"two words", ""}, {"bad\nline", ""},
             {std::string(os::CInstanceChannel::kMaxToken + 1, 'x'), ""}}) {
        std::string token = "unset";
        std::thread server([&] { first.ServeOne([&](const std::string& t) { token = t; }, 5000); });
        EXPECT_TRUE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 5000, sent));
        server.join();
        EXPECT_EQ(token, received) << sent.substr(0, 30);
    }
}

TEST(InstanceChannelTest, NoListenerMeansNoLauncher) {
    CTempDir dir;
    EXPECT_FALSE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 1000));
}

TEST(InstanceChannelTest, StaleSocketIsReplaced) {
    CTempDir dir;
    {
        // A socket file left behind by a launcher that was killed.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Has to match the path the channel builds, or the stale file would never be met.
        std::string path = dir / kName;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Closing does not unlink a bound Unix socket, so its file stays with nobody listening.
        close(fd);
    }
    EXPECT_FALSE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 1000));
    os::CInstanceChannel channel(kName, dir.Path());
    EXPECT_TRUE(channel.Listen());
}

TEST(InstanceChannelTest, ListenerThatAnswersSomethingElseIsIgnored) {
    CTempDir dir;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir / kName;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening before the thread starts lets the asker connect even if accept has not been
    // reached.
    ASSERT_EQ(listen(fd, 1), 0);
    std::thread foreign([&] {
        int c = accept(fd, nullptr, nullptr);
        char buf[64];
        (void)!read(c, buf, sizeof buf);
        (void)!write(c, "LAUNCHER 0\n", 11);
        close(c);
    });
    EXPECT_FALSE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 2000));
    // accept has no timeout, so this returns only because the asker really connected.
    foreign.join();
    close(fd);
}

}  // namespace
