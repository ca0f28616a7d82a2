#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/InstanceChannel.h"
#include "tests/support/TempDir.h"

using testing_support::CTempDir;

namespace {

const char* const kName = "Skyvault Launcher";
using Result = os::CInstanceChannel::ListenResult;

// User ids of nobody on this machine, apart per test run: the victim and the other user.
const uid_t kPlayer = 60000 + static_cast<uid_t>(getpid() % 2000) * 2;
const uid_t kOther = kPlayer + 1;

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    return addr;
}

// Starts `body` in a child process that runs as `uid` alone; Wait gives its exit code.
pid_t StartAs(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(120);
        _exit(body());
    }
    return pid;
}
int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
int RunAs(uid_t uid, const std::function<int()>& body) {
    return Wait(StartAs(uid, body));
}

// Another user's process listening on the launcher's name in `folder` (made first by
// that user, open to all, when `plant`), answering as a launcher would. Finish tells
// what it was sent.
class CForeignListener {
public:
    CForeignListener(uid_t uid, const std::string& folder, bool plant) {
        int ready[2], result[2], stop[2];
        if (pipe(ready) != 0 || pipe(result) != 0 || pipe(stop) != 0) return;
        m_pid = StartAs(uid, [&] {
            close(ready[0]);
            close(result[0]);
            close(stop[1]);
            if (plant && (mkdir(folder.c_str(), 0777) != 0 || chmod(folder.c_str(), 0777) != 0))
                return 1;
            const std::string path = folder + "/" + kName;
            sockaddr_un addr = AddressOf(path);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                chmod(path.c_str(), 0777) != 0 || listen(fd, 4) != 0)
                return 2;
            (void)!write(ready[1], "R", 1);
            std::string received;
            for (;;) {
                pollfd p[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
                if (poll(p, 2, 10000) <= 0 || p[1].revents) break;
                const int c = accept(fd, nullptr, nullptr);
                // What comes within a second, then the launcher's answer.
                char buf[256];
                pollfd in{c, POLLIN, 0};
                ssize_t n;
                while (poll(&in, 1, 1000) > 0 && (n = read(c, buf, sizeof buf)) > 0)
                    received.append(buf, static_cast<size_t>(n));
                (void)!send(c, "LAUNCHER 1\n", 11, MSG_NOSIGNAL);
                close(c);
            }
            (void)!write(result[1], received.data(), received.size());
            return 0;
        });
        close(ready[1]);
        close(result[1]);
        close(stop[0]);
        char c = 0;
        m_ready = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        m_result = result[0];
        m_stop = stop[1];
    }
    ~CForeignListener() { Finish(); }

    bool Ready() const { return m_ready; }
    std::string Finish() {
        if (m_stop < 0) return m_received;
        close(std::exchange(m_stop, -1));
        char buf[256];
        ssize_t n;
        while ((n = read(m_result, buf, sizeof buf)) > 0)
            m_received.append(buf, static_cast<size_t>(n));
        close(m_result);
        Wait(m_pid);
        return m_received;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    int m_result = -1;
    int m_stop = -1;
    std::string m_received;
};

TEST(InstanceChannelTest, SecondLauncherFindsFirstAndGetsItsAnswer) {
    CTempDir dir;
    os::CInstanceChannel first(kName, dir.Path());
    ASSERT_EQ(first.Listen(), Result::Listening);

    // The second one cannot take the name while the first lives.
    os::CInstanceChannel second(kName, dir.Path());
    EXPECT_EQ(second.Listen(), Result::Taken);

    std::atomic<int> activations{0};
    std::atomic<bool> answered{false};
    std::string token = "unset";
    std::thread server([&] {
        // The answer goes out only after the handler has run.
        answered = first.ServeOne(
            [&](const std::string& t) {
                ++activations;
                token = t;
            },
            5000);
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
    ASSERT_EQ(first.Listen(), Result::Listening);
    for (const auto& [sent, received] : std::vector<std::pair<std::string, std::string>>{
             {"orvix-4242_TIME123456", "orvix-4242_TIME123456"},
             {"two words", ""},
             {"bad\nline", ""},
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
        std::string path = dir / kName;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    EXPECT_FALSE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 1000));
    os::CInstanceChannel channel(kName, dir.Path());
    EXPECT_EQ(channel.Listen(), Result::Listening);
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

// Without $XDG_RUNTIME_DIR the channel falls back on /tmp/orvix-UID, where another user
// may have been first. Only a real folder of the player's own with mode 0700 is taken;
// anything else leaves the launcher without a channel (not "another launcher runs"), and
// a second launcher's request goes nowhere.
TEST(InstanceChannelTest, FallbackFolderIsTakenOnlyWhenItIsThePlayersOwn) {
    const std::string fallback = "/tmp/orvix-" + std::to_string(kPlayer);
    CTempDir sticky;  // a folder like /tmp, for a link to point into
    chmod(sticky.Path().c_str(), 01777);
    struct Row {
        const char* what;
        std::function<std::unique_ptr<CForeignListener>()> plant;  // before the player starts
        Result result;
    } rows[] = {
        {"another user's folder, open to all, with a listener",
         [&] { return std::make_unique<CForeignListener>(kOther, fallback, true); },
         Result::Unavailable},
        {"another user's link into a sticky folder",
         [&] {
             RunAs(kOther, [&] { return symlink(sticky.Path().c_str(), fallback.c_str()); });
             return nullptr;
         },
         Result::Unavailable},
        {"the player's own folder open to others",
         [&] {
             RunAs(kPlayer,
                   [&] { return mkdir(fallback.c_str(), 0755) | chmod(fallback.c_str(), 0755); });
             return nullptr;
         },
         Result::Unavailable},
        {"no folder yet", [] { return nullptr; }, Result::Listening},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(fallback);
        std::unique_ptr<CForeignListener> other = row.plant();
        if (other) {
            ASSERT_TRUE(other->Ready());
        }
        const int code = RunAs(kPlayer, [&] {
            unsetenv("XDG_RUNTIME_DIR");
            umask(077);
            os::CInstanceChannel channel(kName);
            std::string why;
            const Result result = channel.Listen(&why);
            const bool found =
                os::CInstanceChannel::FindAndActivate(kName, {}, 300, "player-token");
            if (result == Result::Unavailable && why.find(fallback) == std::string::npos) return 99;
            return static_cast<int>(result) * 2 + (found ? 1 : 0);
        });
        EXPECT_EQ(code, static_cast<int>(row.result) * 2) << "(result * 2 + found)";
        if (other) {
            EXPECT_EQ(other->Finish(), "") << "the other user heard from the player";
        }
        EXPECT_TRUE(std::filesystem::is_empty(sticky.Path()))
            << "nothing lands where a link points";
        if (row.result == Result::Listening) {
            struct stat st {};
            ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, kPlayer);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
    std::filesystem::remove_all(fallback);
}

// A connection from another user (here let in by loose modes on the folder and socket)
// is closed unread and unanswered.
TEST(InstanceChannelTest, AnotherUsersRequestIsNotAnswered) {
    CTempDir dir;
    os::CInstanceChannel channel(kName, dir.Path());
    ASSERT_EQ(channel.Listen(), Result::Listening);
    chmod(dir.Path().c_str(), 0711);
    chmod((dir / kName).c_str(), 0666);
    const pid_t other = StartAs(kOther, [&] {
        sockaddr_un addr = AddressOf(dir / kName);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
        (void)!send(fd, "ACTIVATE 0x40C\n", 15, MSG_NOSIGNAL);
        char buf[16];
        pollfd in{fd, POLLIN, 0};
        return poll(&in, 1, 3000) > 0 && read(fd, buf, sizeof buf) > 0 ? 1 : 0;
    });
    int activations = 0;
    EXPECT_FALSE(channel.ServeOne([&](const std::string&) { ++activations; }, 5000));
    EXPECT_EQ(Wait(other), 0) << "0: closed without an answer, 1: answered, 2: no connection";
    EXPECT_EQ(activations, 0);
}

// A listener of another user on the name gets nothing from the player's launcher, not
// even its start-up id, and its answer does not count.
TEST(InstanceChannelTest, AnotherUsersListenerIsNotAsked) {
    CTempDir dir;
    chmod(dir.Path().c_str(), 01777);  // root's and sticky, like /tmp: a folder the channel accepts
    CForeignListener other(kOther, dir.Path(), false);
    ASSERT_TRUE(other.Ready());
    EXPECT_FALSE(os::CInstanceChannel::FindAndActivate(kName, dir.Path(), 3000, "player-token"));
    EXPECT_EQ(other.Finish(), "");
}

}  // namespace
