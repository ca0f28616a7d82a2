/*
 * Runs a program as a child process of a test and reports how it ended. Start spawns it with its
 * standard output on a pipe; ReadLine takes lines from that pipe, and WaitForPort waits until the
 * program accepts connections. Reap is the one place that collects an ended child: it stores the
 * status and sets m_pid to -1, which the other methods take as "no child". Start overwrites m_pid
 * and m_out, so an earlier child must be stopped first.
 */
#include "tests/net/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Takes a dotted IPv4 address only; a host name makes inet_pton fail and gives false.
bool Accepts(const std::string& host, int port) {
    sockaddr_in addr = Loopback(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

CPeerProcess::~CPeerProcess() {
    Stop();
}

bool CPeerProcess::Start(const std::vector<std::string>& argv, const std::string& errorLog) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy made as its
    // standard output, since dup2 clears the flag on the copy.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    m_status = -1;
    m_usage = {};
    m_errorLog = errorLog;
    struct stat st {};
    // The log is opened for appending, so its present size marks where this run's output begins.
    // ErrorOutput reads from there.
    m_errorLogStart = !errorLog.empty() && stat(errorLog.c_str(), &st) == 0 ? st.st_size : 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Looked up in PATH unless it names a path.
    const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed as well. While it stayed open, ReadLine would never see the
    // end of the child's output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    m_out = pipeFds[0];
    return true;
}

// Bytes after the newline wait in m_buffer: "a\nbc" gives "a" and keeps "bc". The buffer is
// searched before the deadline is checked, so a line already read is returned even with no time
// left. A last line without a newline is not returned.
bool CPeerProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0) return false;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[512];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

bool CPeerProcess::Reap(bool block) {
    if (m_pid <= 0) return true;
    int status = 0;
    // With WNOHANG the call gives 0 while the child runs, so false means "not ended yet".
    if (wait4(m_pid, &status, block ? 0 : WNOHANG, &m_usage) != m_pid) return false;
    // The system may reuse the number of a collected process, so it is dropped to keep later
    // signals from reaching a stranger.
    m_pid = -1;
    m_status = status;
    return true;
}

bool CPeerProcess::IsRunning() {
    return !Reap(false);
}

// Gives up as soon as the child ends. Each try is a real connection that the server sees.
bool CPeerProcess::WaitForPort(int port, int timeoutMs, const std::string& host) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsRunning()) {
        if (Accepts(host, port)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Does not collect the child itself, so one that has ended counts as running until some call to
// Reap notices it.
std::string CPeerProcess::Outcome() const {
    if (m_pid > 0) return "is still running";
    if (m_status < 0) return "was not started";
    if (WIFEXITED(m_status)) return "exited with status " + std::to_string(WEXITSTATUS(m_status));
    return "was killed by signal " + std::to_string(WTERMSIG(m_status));
}

std::string CPeerProcess::ErrorOutput() const {
    if (m_errorLog.empty()) return "";
    std::ifstream in(m_errorLog, std::ios::binary);
    in.seekg(m_errorLogStart);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void CPeerProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        kill(m_pid, SIGCONT);  // a stopped process takes its SIGTERM only once it goes on
        // Allows 200 waits of 10 ms, about two seconds, for an orderly end before SIGKILL.
        for (int i = 0; i < 200 && !Reap(false); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Reap(true);
        }
    }
    if (m_out >= 0) ::close(m_out);
    m_out = -1;
}

// Leaves the pipe open, so output written before the kill can still be read.
void CPeerProcess::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Reap(true);
    }
}

// Reaps first, because kill also succeeds on a child that has ended but was not collected.
bool CPeerProcess::Signal(int signal) { return m_pid > 0 && !Reap(false) && kill(m_pid, signal) == 0; }

// Gives -1 on timeout, on death by a signal, and also when the child was collected earlier.
int CPeerProcess::Wait(int timeoutMs) {
    for (int waited = 0; m_pid > 0 && waited <= timeoutMs; waited += 10) {
        if (Reap(false)) return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Binding to port 0 lets the system choose. The socket is closed again, so the port is not
// reserved for the caller; 0 means failure.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace testing_support
