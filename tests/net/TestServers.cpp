/*
 * Runs real server programs as child processes and explains a failed start. The constructors write
 * configuration or password files into the object's own folder, start the process there and set
 * the port only once the server is ready, so port 0 with an error text means it is not up.
 * StartOnFreePort holds the fill, start and wait loop for nginx, tinyproxy and vsftpd; CHttpServer
 * has its own loop, which also takes a fixed port, and CFtpServer learns its port from the
 * server's output. The log accessors reread the servers' files at each call, so they show what has
 * been written by then.
 */
#include "tests/net/TestServers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#ifndef ORVIX_PEERS_DIR
#error "ORVIX_PEERS_DIR must name tests/peers"
#endif

namespace testing_support {

namespace {

// A further try is made only after the process has ended, which WaitForPort notices at once, so
// the full time limit is not waited out five times over.
constexpr int kStartTries = 5;
constexpr int kStartTimeoutMs = 10000;

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again and cannot loop forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Drops one trailing slash, "/srv/www/" becoming "/srv/www", but leaves "/" alone, which would
// otherwise become an empty path.
std::string WithoutSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Why `server` is not up: how its process ended and what it wrote to its error log
// (plus `moreOutput`, a log of the server's own).
std::string StartFailure(const std::string& server, const std::string& detail,
                         const CPeerProcess& process, const std::string& moreOutput = "") {
    // Gives, for example, "lighttpd did not start: nothing listens on port 4000; it exited with
    // status 255, error output:" and then the logs.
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
        // Each try fills a fresh copy of the template, because the markers are gone from a copy
        // once replaced.
        std::string conf = templ;
        ReplaceAll(conf, "@DOCROOT@", WithoutSlash(docroot));
        ReplaceAll(conf, "@HOST@", host);
        ReplaceAll(conf, "@PORT@", std::to_string(port));
        ReplaceAll(conf, "@LOGDIR@", WithoutSlash(m_dir.Path()));
        // Replaced last, so text in `extraConfig` that looks like one of the other markers stays
        // as written.
        ReplaceAll(conf, "@EXTRA@", extraConfig);
        WriteText(m_dir / "lighttpd.conf", conf);
        m_process.Stop();
        // The failure message quotes this log whole, so an earlier try's lines must not remain in
        // it.
        std::remove((m_dir / "error.log").c_str());
        // -D keeps lighttpd in the foreground; as a daemon it would leave the process watched
        // here, which would then seem to have ended.
        if (!m_process.Start({"/usr/sbin/lighttpd", "-D", "-f", m_dir / "lighttpd.conf"},
                             m_dir / "stderr.log")) {
            m_error = "/usr/sbin/lighttpd could not be run";
            break;
        }
        const bool listening = m_process.WaitForPort(port, kStartTimeoutMs, host);
        // WaitForPort only shows that something accepts connections. If another program took the
        // port first, lighttpd exits while the port still answers, so the process itself is
        // checked too.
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
    // Reached after success as well as failure; only a failed start stops the process and reports.
    if (!IsUp()) {
        m_process.Stop();
        Report(m_error);
    }
}

std::string CHttpServer::Url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_nPort) + path;
}

namespace {

// Starts a server whose configuration `templ` (a file of tests/peers) names its port as
// @PORT@ and its own folder as @DIR@: on a free port, tried again on another when the
// one chosen was taken meanwhile, listening on `host`. The port it listens on, or 0 with
// `error` set.
int StartOnFreePort(const std::string& name, const std::string& templ,
                    const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& dir, const std::string& confName,
                    const std::vector<std::string>& argv, CPeerProcess& process,
                    const std::string& errorLog, std::string& error,
                    const std::string& host = "127.0.0.1") {
    const std::string text = ReadText(std::string(ORVIX_PEERS_DIR) + "/" + templ);
    for (int tries = 0; tries < kStartTries; ++tries) {
        // A new port for each try, since the last one may have been taken between the choice and
        // the server's bind.
        const int port = FreeLoopbackPort();
        std::string conf = text;
        ReplaceAll(conf, "@PORT@", std::to_string(port));
        ReplaceAll(conf, "@DIR@", WithoutSlash(dir));
        for (const auto& [key, value] : values) ReplaceAll(conf, key, value);
        // Plain concatenation, so `dir` must end in a slash here, whereas @DIR@ gets it without
        // one. The file must be in place before Start, as the server reads it while starting.
        WriteText(dir + confName, conf);
        process.Stop();
        if (!process.Start(argv, dir + "stderr.log")) {
            error = argv.front() + " could not be run";
            return 0;
        }
        if (process.WaitForPort(port, kStartTimeoutMs, host) && process.IsRunning()) {
            error.clear();
            return port;
        }
        error = StartFailure(name, "nothing listens on port " + std::to_string(port), process,
                             errorLog.empty() ? "" : ReadText(errorLog));
        // A live process that does not listen ends the tries; only one that has exited, as with a
        // port already in use, is worth another port.
        if (process.IsRunning()) break;
    }
    process.Stop();
    Report(error);
    return 0;
}

}  // namespace

// -p makes the object's folder the prefix against which nginx resolves relative paths. `m_process`
// is declared after `m_dir` and so is destroyed first: the server is stopped before its folder's
// object goes.
CNginxServer::CNginxServer(const std::string& docroot, const std::string& extraConfig) {
    ::mkdir((m_dir / "temp").c_str(), 0700);
    // -e: the log of its start, before the configuration names the error log.
    m_nPort = StartOnFreePort("nginx", "nginx.conf.in",
                              {{"@DOCROOT@", WithoutSlash(docroot)}, {"@EXTRA@", extraConfig}},
                              m_dir.Path(), "nginx.conf",
                              {"/usr/sbin/nginx", "-e", m_dir / "error.log", "-p", m_dir.Path(),
                               "-c", m_dir / "nginx.conf"},
                              m_process, m_dir / "error.log", m_error);
}

std::string CNginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

// -d keeps tinyproxy in the foreground, so that the process can be watched and stopped.
CWebProxy::CWebProxy() {
    m_nPort = StartOnFreePort("tinyproxy", "tinyproxy.conf.in", {}, m_dir.Path(), "tinyproxy.conf",
                              {"/usr/bin/tinyproxy", "-d", "-c", m_dir / "tinyproxy.conf"},
                              m_process, m_dir / "tinyproxy.log", m_error);
}

std::string CWebProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_nPort);
}

std::string CWebProxy::Log() const {
    return ReadText(m_dir / "tinyproxy.log") + ReadText(m_dir / "stderr.log");
}

std::vector<std::string> CWebProxy::Requests() const {
    // "CONNECT   Jan 02 20:20:24.198 [32400]: Request (file descriptor 5): GET ... HTTP/1.1"
    static const std::string kMark = "]: Request (file descriptor ";
    std::vector<std::string> requests;
    std::istringstream in(ReadText(m_dir / "tinyproxy.log"));
    for (std::string line; std::getline(in, line);) {
        // The descriptor number varies, so the line is matched up to it, and the request begins
        // after the first "): " that follows. The sample line above yields "GET ... HTTP/1.1";
        // other log lines are skipped.
        const size_t at = line.find(kMark);
        if (at == std::string::npos) continue;
        const size_t colon = line.find("): ", at + kMark.size());
        if (colon != std::string::npos) requests.push_back(line.substr(colon + 3));
    }
    return requests;
}

// unshare gives the shell script a mount namespace of its own. The script takes its arguments by
// position: folder, user, home, password file, configuration. `host` is needed twice, for the
// configuration and for the address the start waits on.
CVsftpdServer::CVsftpdServer(const std::string& home, const std::string& user,
                             const std::string& password, bool chroot, const std::string& host) {
    WriteText(m_dir / "password", password);
    chmod((m_dir / "password").c_str(), 0600);
    // vsftpd's empty folder for its unprivileged parts: owned by root, writable by none.
    ::mkdir((m_dir / "empty").c_str(), 0555);
    m_nPort = StartOnFreePort(
        "vsftpd", "vsftpd.conf.in", {{"@CHROOT@", chroot ? "YES" : "NO"}, {"@HOST@", host}},
        m_dir.Path(), "vsftpd.conf",
        {"/usr/bin/unshare", "--mount", "/bin/sh", std::string(ORVIX_PEERS_DIR) + "/vsftpd_user.sh",
         WithoutSlash(m_dir.Path()), user, WithoutSlash(home), m_dir / "password",
         m_dir / "vsftpd.conf"},
        m_process, m_dir / "vsftpd.log", m_error, host);
}

// Makes a single try with no port search: with port 0 the system picks a free one, and the READY
// line tells which.
CFtpServer::CFtpServer(const std::string& root, const std::string& user,
                       const std::string& password, int port, int maxRate, const std::string& host,
                       bool anonymous) {
    // The password reaches the server in a file, not on its command line.
    WriteText(m_dir / "password", password);
    chmod((m_dir / "password").c_str(), 0600);
    std::vector<std::string> argv{
        "/usr/bin/python3", std::string(ORVIX_PEERS_DIR) + "/ftp_server.py",
        "--host",           host,
        "--root",           WithoutSlash(root),
        "--user",           user,
        "--password-file",  m_dir / "password",
        "--port",           std::to_string(port),
        "--login-log",      m_dir / "logins.log",
        "--transfer-log",   m_dir / "sent.log",
        "--command-log",    m_dir / "commands.log",
        "--max-rate",       std::to_string(maxRate)};
    if (anonymous) argv.push_back("--anonymous");
    if (!m_process.Start(argv, m_dir / "stderr.log")) {
        m_error = "/usr/bin/python3 could not be run";
        Report(m_error);
        return;
    }
    // ReadLine gives up at once, at the end of the output, when the server exits.
    std::string line;
    if (m_process.ReadLine(line, kStartTimeoutMs) && line.rfind("READY ", 0) == 0) {
        // Skips the six characters of "READY ", so "READY 2121" gives 2121.
        m_nPort = std::atoi(line.c_str() + 6);
        return;
    }
    // Without this, a server that has closed its output but not quite ended would be described as
    // still running. One that outlives the second is stopped below.
    m_process.Wait(1000);  // reaps an exiting server, for its exit status
    m_error = StartFailure("the FTP server",
                           line.empty() ? "no READY line" : "it said \"" + line + "\"", m_process);
    m_process.Stop();
    Report(m_error);
}

// Counts the lines of the login log; before the file exists the stream fails to open and the count
// is 0.
int CFtpServer::Logins() const {
    std::ifstream in(m_dir / "logins.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::vector<std::string> CFtpServer::Commands() const {
    std::ifstream in(m_dir / "commands.log");
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    return commands;
}

std::vector<std::string> CFtpServer::SentFiles() const {
    std::ifstream in(m_dir / "sent.log");
    std::vector<std::string> sent;
    // Only lines starting with "SENT " count, and the path is what follows: "SENT /patch/a" gives
    // "/patch/a".
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SENT ", 0) == 0) sent.push_back(line.substr(5));
    return sent;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteText(path, body);
    // The file must exist before its mode can be set, and the web server needs the execute bits to
    // run it.
    chmod(path.c_str(), 0755);
}

}  // namespace testing_support
