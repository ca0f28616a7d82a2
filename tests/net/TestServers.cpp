#include "tests/net/TestServers.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#ifndef ORVIX_PEERS_DIR
#error "ORVIX_PEERS_DIR must name tests/peers"
#endif

namespace testing_support {

namespace {

constexpr int kStartTries = 5;
constexpr int kStartTimeoutMs = 10000;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string WithoutSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

CHttpServer::CHttpServer(const std::string& docroot, const std::string& extraConfig) {
    const std::string templ = ReadText(std::string(ORVIX_PEERS_DIR) + "/lighttpd.conf.in");
    for (int tries = 0; tries < kStartTries && m_nPort == 0; ++tries) {
        const int port = FreeLoopbackPort();
        std::string conf = templ;
        ReplaceAll(conf, "@DOCROOT@", WithoutSlash(docroot));
        ReplaceAll(conf, "@PORT@", std::to_string(port));
        ReplaceAll(conf, "@LOGDIR@", WithoutSlash(m_dir.Path()));
        ReplaceAll(conf, "@EXTRA@", extraConfig);
        WriteText(m_dir / "lighttpd.conf", conf);
        m_process.Stop();
        if (!m_process.Start({"/usr/sbin/lighttpd", "-D", "-f", m_dir / "lighttpd.conf"},
                             m_dir / "stderr.log"))
            continue;
        // A port taken in the meantime makes lighttpd exit: try another one.
        if (WaitForPort(port, kStartTimeoutMs) && m_process.IsRunning()) m_nPort = port;
    }
}

std::string CHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

CFtpServer::CFtpServer(const std::string& root, const std::string& user,
                       const std::string& password, int port) {
    // The password reaches the server in a file, not on its command line.
    WriteText(m_dir / "password", password);
    chmod((m_dir / "password").c_str(), 0600);
    if (!m_process.Start({"/usr/bin/python3", std::string(ORVIX_PEERS_DIR) + "/ftp_server.py",
                          "--root", WithoutSlash(root), "--user", user, "--password-file",
                          m_dir / "password", "--port", std::to_string(port),
                          "--login-log", m_dir / "logins.log"},
                         m_dir / "stderr.log"))
        return;
    std::string line;
    if (m_process.ReadLine(line, kStartTimeoutMs) && line.rfind("READY ", 0) == 0)
        m_nPort = std::atoi(line.c_str() + 6);
}

int CFtpServer::Logins() const {
    std::ifstream in(m_dir / "logins.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteText(path, body);
    chmod(path.c_str(), 0755);
}

}  // namespace testing_support
