/*
 * Starts lighttpd and a Python FTP server as child processes and reports why when one does not
 * come up. Each constructor writes its server's input files to the object's own folder, starts the
 * process and sets m_nPort only on success, which is what IsUp tests. The web server's port is
 * chosen here and probed from outside, while the FTP server announces its own on standard output.
 * Logins and SentFiles read logs that the FTP server is told to write.
 */
#include "tests/net/TestServers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifndef ORVIX_PEERS_DIR
#error "ORVIX_PEERS_DIR must name tests/peers"
#endif

namespace testing_support {

namespace {

constexpr int kStartTries = 5;
// Bounds one wait. A web server still running when it is used up gets no further try, so the tries
// do not add up to 50 seconds.
constexpr int kStartTimeoutMs = 10000;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would match everywhere and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string WithoutSlash(std::string path) {
    // A lone "/" is kept, as it would otherwise become an empty path.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Why `server` is not up: how its process ended and what it wrote to its error log
// (plus `moreOutput`, a log of the server's own).
std::string StartFailure(const std::string& server, const std::string& detail,
                         const CPeerProcess& process, const std::string& moreOutput = "") {
    // Reads, for example, "lighttpd did not start: nothing listens on port 8080; it exited with
    // status 255, error output:" and then the output.
    std::string text = server + " did not start: " + detail + "; it " + process.Outcome();
    const std::string output = process.ErrorOutput() + moreOutput;
    text += output.empty() ? " and wrote no error output" : ", error output:\n" + output;
    return text;
}

void Report(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace

CHttpServer::CHttpServer(const std::string& docroot, const std::string& extraConfig, int fixedPort,
                         const std::string& host)
    : m_host(host) {
    const std::string templ = ReadText(std::string(ORVIX_PEERS_DIR) + "/lighttpd.conf.in");
    for (int tries = 0; tries < kStartTries && m_nPort == 0; ++tries) {
        const int port = fixedPort > 0 ? fixedPort : FreeLoopbackPort();
        // Each try fills in a fresh copy of the template, because the port may differ.
        std::string conf = templ;
        ReplaceAll(conf, "@DOCROOT@", WithoutSlash(docroot));
        ReplaceAll(conf, "@HOST@", host);
        ReplaceAll(conf, "@PORT@", std::to_string(port));
        ReplaceAll(conf, "@LOGDIR@", WithoutSlash(m_dir.Path()));
        // Replaced last, so markers inside `extraConfig` reach lighttpd unchanged.
        ReplaceAll(conf, "@EXTRA@", extraConfig);
        WriteText(m_dir / "lighttpd.conf", conf);
        m_process.Stop();
        // Otherwise the failure message would quote an earlier try's log as well.
        std::remove((m_dir / "error.log").c_str());
        // -D keeps lighttpd in the foreground; as a daemon it would leave the started process, and
        // IsRunning and Stop would no longer concern the server.
        if (!m_process.Start({"/usr/sbin/lighttpd", "-D", "-f", m_dir / "lighttpd.conf"},
                             m_dir / "stderr.log")) {
            m_error = "/usr/sbin/lighttpd could not be run";
            break;
        }
        const bool listening = m_process.WaitForPort(port, kStartTimeoutMs, host);
        // Both are needed: if another program took the port, it answers the probe although
        // lighttpd has exited.
        if (listening && m_process.IsRunning()) {
            m_nPort = port;
            m_error.clear();
            break;
        }
        m_error = StartFailure("lighttpd", "nothing listens on port " + std::to_string(port),
                               m_process, ReadText(m_dir / "error.log"));
        // Still running but not listening: another try would only wait as long again.
        if (m_process.IsRunning()) break;
        // Ended: a port taken in the meantime makes lighttpd exit, so try another one.
        if (fixedPort > 0) break;
    }
    if (!IsUp()) {
        // Stopped only after the message is composed, so that Outcome tells how the server fared
        // by itself.
        m_process.Stop();
        Report(m_error);
    }
}

std::string CHttpServer::Url(const std::string& path) const {
    // `path` has to bring its leading slash.
    return "http://" + m_host + ":" + std::to_string(m_nPort) + path;
}

CFtpServer::CFtpServer(const std::string& root, const std::string& user,
                       const std::string& password, int port, int maxRate,
                       const std::string& host) {
    // The password reaches the server in a file, not on its command line.
    WriteText(m_dir / "password", password);
    chmod((m_dir / "password").c_str(), 0600);
    if (!m_process.Start({"/usr/bin/python3", std::string(ORVIX_PEERS_DIR) + "/ftp_server.py",
                          "--host", host, "--root", WithoutSlash(root), "--user", user,
                          "--password-file", m_dir / "password", "--port", std::to_string(port),
                          "--login-log", m_dir / "logins.log", "--transfer-log",
                          m_dir / "sent.log", "--max-rate", std::to_string(maxRate)},
                         m_dir / "stderr.log")) {
        m_error = "/usr/bin/python3 could not be run";
        Report(m_error);
        return;
    }
    // ReadLine gives up at once, at the end of the output, when the server exits.
    std::string line;
    if (m_process.ReadLine(line, kStartTimeoutMs) && line.rfind("READY ", 0) == 0) {
        // Skips the 6 characters of "READY ": "READY 40123" gives port 40123, which is how a
        // `port` of 0 becomes a real one.
        m_nPort = std::atoi(line.c_str() + 6);
        return;
    }
    m_process.Wait(1000);  // reaps an exiting server, for its exit status
    m_error = StartFailure("the FTP server",
                           line.empty() ? "no READY line" : "it said \"" + line + "\"", m_process);
    m_process.Stop();
    Report(m_error);
}

// Counts the log's lines; a log that does not exist yet counts as 0.
int CFtpServer::Logins() const {
    std::ifstream in(m_dir / "logins.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::vector<std::string> CFtpServer::SentFiles() const {
    std::ifstream in(m_dir / "sent.log");
    std::vector<std::string> sent;
    // "SENT /patch/pkg/a" gives "/patch/pkg/a"; lines with another start are skipped.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SENT ", 0) == 0) sent.push_back(line.substr(5));
    return sent;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteText(path, body);
    chmod(path.c_str(), 0755);
}

}  // namespace testing_support
