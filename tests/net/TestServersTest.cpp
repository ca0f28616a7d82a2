// The test servers themselves: one that cannot start must fail the test that needs it
// at once and say why in its own words, not leave the test waiting for a port.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/net/TestServers.h"

namespace {

using testing::HasSubstr;
using testing_support::CTempDir;

// Far below the start time limit, far above a failed start.
constexpr auto kAtOnce = std::chrono::seconds(5);

// A loopback port held with a listening socket for the test's duration.
class CTakenPort {
public:
    CTakenPort() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            listen(m_fd, 1) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~CTakenPort() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(TestServersTest, WebServerThatCannotLoadAModuleFailsAtOnceWithItsOwnMessage) {
    CTempDir docroot;
    const auto start = std::chrono::steady_clock::now();
    testing_support::CHttpServer http(docroot.Path(), "server.modules += (\"mod_orvix_absent\")\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_FALSE(http.IsUp());
    EXPECT_THAT(http.Error(), HasSubstr("exited with status"));
    EXPECT_THAT(http.Error(), HasSubstr("mod_orvix_absent"));  // what lighttpd printed
}

TEST(TestServersTest, FtpServerOnATakenPortFailsAtOnceWithItsOwnMessage) {
    CTempDir root;
    CTakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const auto start = std::chrono::steady_clock::now();
    testing_support::CFtpServer ftp(root.Path(), "player", "secret", taken.Port());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_FALSE(ftp.IsUp());
    EXPECT_THAT(ftp.Error(), HasSubstr("exited with status"));
    EXPECT_THAT(ftp.Error(), HasSubstr("Address already in use"));  // Python's traceback
}

TEST(TestServersTest, ServersThatStartHaveNoError) {
    CTempDir docroot;
    testing_support::CHttpServer http(docroot.Path());
    ASSERT_TRUE(http.IsUp()) << http.Error();
    EXPECT_EQ(http.Error(), "");
    testing_support::CFtpServer ftp(docroot.Path(), "player", "secret");
    ASSERT_TRUE(ftp.IsUp()) << ftp.Error();
    EXPECT_EQ(ftp.Error(), "");
}

}  // namespace
