#pragma once
// The real servers of the transfer tests, each started on a free loopback port in a
// folder of its own and stopped with the object: lighttpd for HTTP, nginx for a web
// server of another make, pyftpdlib for FTP (one user with a password, passive ports
// chosen by the system), vsftpd for FTP with the system's own logins, and tinyproxy as
// a forward proxy. Each listens on 127.0.0.1 unless given another local address. A
// server that
// cannot start is not up at once, without waiting out the time limit, and says why
// with its own error output, also on stderr, where the failing test's log shows it.

#include <csignal>
#include <string>
#include <vector>

#include "tests/net/PeerProcess.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class CHttpServer {
public:
    // Serves `docroot`; `extraConfig` is appended to the configuration. `fixedPort` 0:
    // any free port.
    explicit CHttpServer(const std::string& docroot, const std::string& extraConfig = "",
                         int fixedPort = 0, const std::string& host = "127.0.0.1");
    bool IsUp() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    // Why the server is not up, with its error output; empty when it is.
    const std::string& Error() const { return m_error; }
    // "http://host:port" + path
    std::string Url(const std::string& path) const;
    // A server that stops answering: its connections are accepted by the system and
    // then wait, until it goes on.
    bool Freeze() { return m_process.Signal(SIGSTOP); }
    bool Thaw() { return m_process.Signal(SIGCONT); }

private:
    CTempDir m_dir;
    CPeerProcess m_process;
    std::string m_host;
    int m_nPort = 0;
    std::string m_error;
};

// nginx serving `docroot` (no daemon, its configuration, pid and logs in a folder of
// its own); `extraConfig` goes into its server block.
class CNginxServer {
public:
    explicit CNginxServer(const std::string& docroot, const std::string& extraConfig = "");
    bool IsUp() const { return m_nPort > 0; }
    const std::string& Error() const { return m_error; }
    // "http://127.0.0.1:port" + path
    std::string Url(const std::string& path) const;

private:
    CTempDir m_dir;
    CPeerProcess m_process;
    int m_nPort = 0;
    std::string m_error;
};

// A forward HTTP proxy (tinyproxy) that logs every request line it is sent.
class CWebProxy {
public:
    CWebProxy();
    bool IsUp() const { return m_nPort > 0; }
    const std::string& Error() const { return m_error; }
    // "http://127.0.0.1:port"
    std::string Url() const;
    // Everything it has logged and written so far.
    std::string Log() const;
    // The request lines it was sent, in order ("GET http://host/path HTTP/1.1").
    std::vector<std::string> Requests() const;

private:
    CTempDir m_dir;
    CPeerProcess m_process;
    int m_nPort = 0;
    std::string m_error;
};

class CFtpServer {
public:
    // `port` 0: a free port chosen by the system.
    // `maxRate` > 0: no download goes faster than that many bytes a second.
    // `anonymous`: anonymous logins are taken too, to the same root.
    CFtpServer(const std::string& root, const std::string& user, const std::string& password,
               int port = 0, int maxRate = 0, const std::string& host = "127.0.0.1",
               bool anonymous = false);
    bool IsUp() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    // How many times a client has logged in so far.
    int Logins() const;
    // The commands received so far, in order ("LIST patch/", "SIZE x"; "PASS" alone).
    std::vector<std::string> Commands() const;
    // The files sent whole so far, in order, as paths below the root ("/patch/pkg/a").
    std::vector<std::string> SentFiles() const;
    // Why the server is not up, with its error output; empty when it is.
    const std::string& Error() const { return m_error; }

private:
    CTempDir m_dir;
    CPeerProcess m_process;
    int m_nPort = 0;
    std::string m_error;
};

// vsftpd with a local user of the system, whose home `home` is the FTP root: the user
// exists only for this server, in private copies of /etc/passwd, /etc/shadow and
// /etc/group that a mount namespace of the server's own lays over the real ones, so
// the machine is not changed. `chroot`: the login sees its home as "/"; otherwise it
// lands in its home and "/" is the machine's root. Root only. `home` and the folders
// above it must be open to other users.
class CVsftpdServer {
public:
    // `host`: the local address it listens on.
    CVsftpdServer(const std::string& home, const std::string& user, const std::string& password,
                  bool chroot, const std::string& host = "127.0.0.1");
    bool IsUp() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    const std::string& Error() const { return m_error; }

private:
    CTempDir m_dir;
    CPeerProcess m_process;
    int m_nPort = 0;
    std::string m_error;
};

// Writes an executable script (a .cgi the web server runs).
void WriteScript(const std::string& path, const std::string& body);

}  // namespace testing_support
