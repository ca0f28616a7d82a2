#pragma once
// A game publisher for whole-job tests: a web root served by lighttpd (the server list,
// the catalogue, the digest lists) and an FTP root served on the launcher's fixed port
// 21 (the packages and the launcher's own files), with releases made by orvix-pack.
// Needs the test's own network namespace for port 21.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/net/TestServers.h"
#include "tests/support/TempDir.h"

namespace testing_support {

inline constexpr int kFtpPort = 21;  // the launcher's fixed patch server port
inline constexpr const char* kUser = "player";
inline constexpr const char* kPassword = "s3cret-pw";
inline constexpr const char* kPackageFolder = "pkg";
inline const std::string kFtpPackages = std::string("patch/") + kPackageFolder;
inline constexpr const char* kReleaseTime = "1187654400";

// Every file and folder below `folder` readable by the servers.
void MakeReadable(const std::string& folder);
// Runs a program with its output dropped; its exit status.
int Run(const std::vector<std::string>& argv);

class CPublisher {
public:
    // `httpPort` 0: any free port; the launcher's built-in publisher address needs 8080.
    // `ftpMaxRate` > 0 slows every download to that many bytes a second. Both servers
    // listen on `host`, a local address, which the server list names too.
    explicit CPublisher(int httpPort = 0, int ftpMaxRate = 0,
                        const std::string& host = "127.0.0.1");

    bool IsUp() const { return m_http->IsUp() && m_ftpServer->IsUp(); }
    std::string Url() const { return m_http->Url(""); }

    // The server list, as the publisher's site and the region's server both serve it;
    // the region's web server is this publisher's unless `httpUrl` names another.
    void WriteServerList(const std::string& ver, const std::string& regionExtra = "",
                         const std::string& httpUrl = "");
    // Builds a release of `tree` with orvix-pack and publishes its catalogue, digest
    // list and packages (a test failure when orvix-pack fails).
    void PublishRelease(const std::string& tree, const std::string& packageSize = "150000");
    // The launcher's own files on the patch server, and their list on the web server.
    void PublishLauncherFiles(const std::vector<std::pair<std::string, std::string>>& files);

    std::string Packages() const { return m_ftp / kFtpPackages; }
    int FtpLogins() const { return m_ftpServer->Logins(); }
    // The packages and launcher files sent whole so far, as FTP paths ("/patch/pkg/x").
    std::vector<std::string> FtpSent() const { return m_ftpServer->SentFiles(); }
    // The web server stops answering (its connections wait) and goes on again.
    bool FreezeHttp() { return m_http->Freeze(); }
    bool ThawHttp() { return m_http->Thaw(); }
    CTempDir m_web;
    CTempDir m_ftp;

private:
    std::string m_host;
    std::unique_ptr<CHttpServer> m_http;
    std::unique_ptr<CFtpServer> m_ftpServer;
};

}  // namespace testing_support
