#pragma once
// A scripted peer on a loopback port for the faults that real servers do not produce:
// bodies cut short, dropped data connections, servers that stall, refused logins.
// Each accepted connection runs the script on a thread of its own; Stop (or the
// destructor) wakes every script that waits and joins them.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class CFaultPeer;

// What a script can do on its connection.
class CPeerConnection {
public:
    CPeerConnection(int fd, CFaultPeer& peer) : m_fd(fd), m_peer(peer) {}
    bool Send(const std::string& bytes);
    // One line ending with "\n" (returned without "\r\n"); false when the peer closed.
    bool ReadLine(std::string& line);
    // Reads up to the blank line that ends an HTTP request head.
    bool ReadRequestHead(std::string& head);
    // Waits until the peer is stopped or the other side closes.
    void Stall();
    int Fd() const { return m_fd; }
    CFaultPeer& Peer() { return m_peer; }

private:
    int m_fd;
    CFaultPeer& m_peer;
    std::string m_buffer;
};

class CFaultPeer {
public:
    using Script = std::function<void(CPeerConnection&)>;
    // Listens on a free port of 127.0.0.1, or on the loopback `address` and `port`
    // given (a patch server's fixed port 21 at an address of its own). Data
    // connections listen on the same address.
    explicit CFaultPeer(Script script, const std::string& address = "127.0.0.1", int port = 0);
    ~CFaultPeer();
    CFaultPeer(const CFaultPeer&) = delete;
    CFaultPeer& operator=(const CFaultPeer&) = delete;

    bool IsUp() const { return m_listen >= 0; }
    int Port() const { return m_nPort; }
    int Connections() const { return m_nConnections; }
    bool Stopping() const { return m_bStop; }
    void Stop();

    // What the scripts noted (for example the commands they received), in order.
    void Note(const std::string& text);
    std::vector<std::string> Notes() const;

    // A listening socket for a data connection, with its port; closed by the caller.
    int ListenData(int& port);
    // Accepts one connection on a listening socket, giving up when the peer stops.
    int AcceptData(int listener);

private:
    void Run();

    Script m_script;
    std::string m_strAddress;
    int m_listen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnections{0};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<int> m_fds;
    std::vector<std::string> m_notes;
};

// A port on which nothing listens: connections to it are refused.
int RefusedPort();

}  // namespace testing_support
