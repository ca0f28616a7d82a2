/*
 * Plays the publishing side for the patch tests: an HTTP and an FTP server run over two temporary
 * folders, which the methods fill with server lists, releases and launcher files. Release files
 * and the launcher list come from running orvix-pack, and a failed run is reported as a test
 * failure. Publishing ends by making the written folders readable.
 */
#include "tests/patch/Publisher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace testing_support {

void MakeReadable(const std::string& folder) {
    for (auto& e : fs::recursive_directory_iterator(folder))
        fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
    // The iterator does not yield the folder itself, so it is set apart.
    fs::permissions(folder, fs::perms(0755));
}

int Run(const std::vector<std::string>& argv) {
    std::string command;
    // The quotes keep an argument with spaces in one piece.
    for (const std::string& a : argv) command += "'" + a + "' ";
    return std::system((command + ">/dev/null 2>&1").c_str());
}

CPublisher::CPublisher(int httpPort, int ftpMaxRate, const std::string& host) : m_host(host) {
    // The folders are in place before the servers start on them.
    fs::create_directories(m_web / "skyvault_full");
    fs::create_directories(m_web / "sv");
    fs::create_directories(m_ftp / kFtpPackages);
    fs::permissions(m_web.Path(), fs::perms(0755));
    fs::permissions(m_ftp.Path(), fs::perms(0755));
    m_http = std::make_unique<CHttpServer>(m_web.Path(), "", httpPort, host);
    m_ftpServer =
        std::make_unique<CFtpServer>(m_ftp.Path(), kUser, kPassword, kFtpPort, ftpMaxRate, host);
}

// regionExtra comes last, so its lines fall into [Region1]. An empty httpUrl stands for this
// publisher's own Url().
void CPublisher::WriteServerList(const std::string& ver, const std::string& regionExtra, const std::string& httpUrl) {
    const std::string list = "[common]\r\nRegionNum=1\r\nVer=" + ver +
                             "\r\nFtpPath=patch\r\nHttpPath=/sv\r\nNOTICE=\r\n"
                             "[Region1]\r\nName=Test\r\nFTPURL=" + m_host + "\r\nFTPID=" +
                             kUser + "\r\nFTPPW=" + kPassword +
                             "\r\nServerIP=127.0.0.1\r\nServerPort=7000\r\nHTTPURL=" +
                             (httpUrl.empty() ? Url() : httpUrl) + "\r\n" + regionExtra;
    WriteText(m_web / "skyvault_full/Config.ini", list);
    WriteText(m_web / "sv/Config.ini", list);
    MakeReadable(m_web.Path());
}

void CPublisher::PublishRelease(const std::string& tree, const std::string& packageSize) {
    // Building in a folder apart leaves the published release untouched when the build fails.
    CTempDir out;
    if (Run({ORVIX_PACK, "build", tree, out.Path(), "--package-size", packageSize, "--package-folder",
             kPackageFolder, "--time", kReleaseTime}) != 0) {
        ADD_FAILURE() << "orvix-pack build failed for " << tree;
        return;
    }
    fs::copy_file(out / "Compress.fix", m_web / "sv/Compress.fix", fs::copy_options::overwrite_existing);
    fs::copy_file(out / "VersionCheck.vck", m_web / "sv/VersionCheck.vck", fs::copy_options::overwrite_existing);
    // Without this, the copy would fail on a package file that already exists, and packages of the
    // former release would stay.
    fs::remove_all(m_ftp / kFtpPackages);
    fs::copy(out / kPackageFolder, m_ftp / kFtpPackages, fs::copy_options::recursive);
    MakeReadable(m_web.Path());
    MakeReadable(m_ftp.Path());
}

void CPublisher::PublishLauncherFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> argv{ORVIX_PACK, "launcher-list"};
    for (const auto& [name, bytes] : files) {
        // The list is made from the very files that the FTP server hands out.
        WriteText(m_ftp / ("patch/" + name), bytes);
        argv.push_back(m_ftp / ("patch/" + name));
    }
    argv.push_back("--out");
    argv.push_back(m_web / "sv/OrvexVersionCheck.vck");
    if (Run(argv) != 0) ADD_FAILURE() << "orvix-pack launcher-list failed";
    MakeReadable(m_web.Path());
    MakeReadable(m_ftp.Path());
}

}  // namespace testing_support
