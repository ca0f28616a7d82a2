#include "platform/os/WriteAll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A signal every half millisecond without SA_RESTART: a blocked write into a full pipe
// comes back short (some bytes taken) or with EINTR (none taken).
class CInterruptingTimer {
public:
    CInterruptingTimer() {
        struct sigaction sa {};
        sa.sa_handler = [](int) {};
        sigaction(SIGALRM, &sa, &m_old);
        itimerval every{{0, 500}, {0, 500}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~CInterruptingTimer() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &m_old, nullptr);
    }

private:
    struct sigaction m_old {};
};

TEST(WriteAllTest, InterruptedAndShortWritesAreContinued) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::string data(4 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 4099);
    std::string got;
    // A slow reader keeps the pipe full, so that the writer blocks again and again.
    std::thread reader([&] {
        sigset_t alarm;  // the signals are for the writer
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        char buf[16384];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got.append(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    bool ok;
    {
        CInterruptingTimer timer;
        ok = os::WriteAll(fds[1], data);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes arrived";
}

// The caller's message names the cause: errno is the failed write's.
TEST(WriteAllTest, FailureKeepsTheErrorOfTheWrite) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(os::WriteAll(full, "data"));
    EXPECT_EQ(errno, ENOSPC);
    close(full);

    EXPECT_TRUE(os::WriteAll(1, "", 0));  // nothing to write is no error
    errno = 0;
    EXPECT_FALSE(os::WriteAll(-1, "x"));
    EXPECT_EQ(errno, EBADF);
}

// A socket whose peer has gone is an error, not a SIGPIPE that ends the program.
TEST(WriteAllTest, SendToAGonePeerFailsWithoutASignal) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    EXPECT_TRUE(os::SendAll(sv[0], "hello"));
    char buf[8];
    EXPECT_EQ(read(sv[1], buf, sizeof buf), 5);
    close(sv[1]);
    errno = 0;
    EXPECT_FALSE(os::SendAll(sv[0], "again"));
    EXPECT_EQ(errno, EPIPE);
    close(sv[0]);
}

}  // namespace
