/*
 * Accepts loopback connections on one thread and runs the given script for each on a thread of its
 * own. Waits for input poll in short turns and look at the stop flag between them, which is how
 * Stop can end scripts that wait. The sockets accepted by Run stay open until Stop has joined the
 * threads. m_mutex guards the notes, threads and descriptors while those threads run.
 */
#include "tests/net/FaultPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/WriteAll.h"
#include "tests/net/PeerProcess.h"

namespace testing_support {

namespace {

constexpr int kPollMs = 50;

// Listens on `address` and `port` (0: a free one, which `port` then gives).
int ListenLoopback(const std::string& address, int& port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    // With port 0 the system picks the port at bind, and getsockname reads it back into addr. On
    // failure port keeps its value.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

bool CPeerConnection::Send(const std::string& bytes) {
    return os::SendAll(m_fd, bytes);
}

// Takes lines from m_buffer first and receives only when it holds no whole line: from "USER
// a\r\nPA" it returns USER a and keeps PA for the next call.
bool CPeerConnection::ReadLine(std::string& line) {
    for (;;) {
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            m_buffer.erase(0, nl + 1);
            return true;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int r = poll(&p, 1, kPollMs);
        // A stop ends the wait with false even when input is ready.
        if (m_peer.Stopping()) return false;
        if (r <= 0) continue;
        char buf[1024];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

bool CPeerConnection::ReadRequestHead(std::string& head) {
    head.clear();
    std::string line;
    while (ReadLine(line)) {
        if (line.empty()) return true;
        head += line + "\n";
    }
    return false;
}

void CPeerConnection::Stall() {
    while (!m_peer.Stopping()) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) > 0) {
            char buf[1024];
            // Input is read and thrown away, since the other side's close shows only as recv
            // returning 0.
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0) return;
        }
    }
}

CFaultPeer::CFaultPeer(Script script, const std::string& address, int port)
    : m_script(std::move(script)), m_strAddress(address), m_nPort(port) {
    m_listen = ListenLoopback(m_strAddress, m_nPort);
    if (m_listen >= 0) m_acceptor = std::thread([this] { Run(); });
}

CFaultPeer::~CFaultPeer() {
    Stop();
}

void CFaultPeer::Run() {
    while (!m_bStop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_nConnections;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stop closes this descriptor; the script's thread only shuts it down, so its number is
        // not given to another socket while scripts still run.
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd] {
            CPeerConnection connection(fd, *this);
            m_script(connection);
            ::shutdown(fd, SHUT_RDWR);
        });
    }
}

void CFaultPeer::Stop() {
    // The exchange lets just the first call through, so the destructor can follow an explicit
    // Stop.
    if (m_bStop.exchange(true)) return;
    // The acceptor is joined first because it adds to m_threads; after this the list no longer
    // grows.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    // Joining happens outside the lock: a script may be waiting in Note for m_mutex and would
    // otherwise never end.
    for (std::thread& t : threads) t.join();
    for (int fd : m_fds) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
}

void CFaultPeer::Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(text);
}

std::vector<std::string> CFaultPeer::Notes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
}

int CFaultPeer::ListenData(int& port) {
    port = 0;
    return ListenLoopback(m_strAddress, port);
}

int CFaultPeer::AcceptData(int listener) {
    while (!m_bStop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

int RefusedPort() {
    return FreeLoopbackPort();
}

}  // namespace testing_support
