/*
 * Builds the release trees and the per-row game folder, web server and FTP tree that fault tables
 * run jobs against. The publisher must have published before Install runs, because Install copies
 * its patch tree as it stands at that moment. From then on a row damages or replaces only its own
 * copy, found through the FtpPath that its server list names. Folder arguments are joined to file
 * names by plain concatenation, so they must end in a slash.
 */
#include "tests/patch/RowWorld.h"
#include "tests/support/Noise.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using testing_support::Noise;

}  // namespace

void WriteGameRelease(const std::string& root, const std::string& salt) {
    fs::create_directories(root + "data/maps");
    WriteText(root + "Skyvault.dat", "client data " + salt);
    // The noise seed comes from the salt, so the map differs between versions: "v1" gives 2 * 31 +
    // 49 = 111 and "v2" gives 112.
    WriteText(root + "data/maps/map01.dat",
              Noise(300000, static_cast<uint32_t>(salt.size() * 31 + salt[1])));
    WriteText(root + "data/ui.cfg", "ui " + salt);
}

void PublishSampleRelease(CPublisher& publisher, const std::string& release, const std::string& earlier) {
    WriteGameRelease(release, "v2");
    // The earlier tree is only written to disk for comparison; just the "v2" tree is published.
    WriteGameRelease(earlier, "v1");
    publisher.PublishRelease(release);
    publisher.PublishLauncherFiles({{"Orvix.exe", "launcher v1"}, {"Interface.dll", "skin v1"}});
}

// Compares one way only: files that exist in the game folder but not in the release are ignored.
// `differs` gets the first mismatch and stays untouched when the trees agree.
bool SameTree(const std::string& release, const std::string& game, std::string* differs) {
    for (auto& e : fs::recursive_directory_iterator(release)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), release);
        if (ReadText(e.path()) != ReadText(game + rel)) {
            if (differs) *differs = rel;
            return false;
        }
    }
    return true;
}

CRowWorld::CRowWorld(CPublisher& publisher, int id, const CRowOptions& options)
    : m_publisher(publisher), m_nId(id), m_options(options), m_web(publisher.m_web.Path()) {
    // Created here rather than in Install, so that a disk can be mounted on it before the game is
    // written.
    if (!options.diskFolder.empty()) fs::create_directories(m_dir / options.diskFolder);
    m_strGame = Base() + "game/";
    m_strFtpTree = m_publisher.m_ftp / (FtpPath() + "/");
}

std::string CRowWorld::Base() const {
    return m_options.diskFolder.empty() ? m_dir.Path() : m_dir / (m_options.diskFolder + "/");
}

void CRowWorld::Install() {
    fs::create_directories(m_strGame);
    WriteGameRelease(m_strGame, "v1");
    WriteText(m_strGame + "Orvix.exe", "launcher v1");
    WriteText(m_strGame + "Interface.dll", "skin v1");
    WriteText(
        m_strGame + "Skyvault.exe",
        "#!/bin/sh\n{ printf '%s\\n' \"$1\"; pwd; } > client.tmp && mv client.tmp client.txt\n");
    chmod((m_strGame + "Skyvault.exe").c_str(), 0755);
    if (!m_options.firstStart) WriteInstalledConfig();

    // Starting from an empty tree drops whatever an earlier Install or fault left there.
    fs::remove_all(m_strFtpTree);
    fs::create_directories(m_strFtpTree);
    fs::copy(m_publisher.m_ftp / "patch", m_strFtpTree, fs::copy_options::recursive);
    MakeReadable(m_publisher.m_ftp.Path());

    // The installed Config.ini says "1.0" and this list "2.0", so the job has an update to do. The
    // second path serves the default list that a first start asks for.
    const std::string list = ServerList("2.0");
    m_web.Put("/sv/Config.ini", list);
    m_web.Put("/skyvault_full/Config.ini", list);
}

std::vector<std::string> CRowWorld::Packages() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(m_strFtpTree + kPackageFolder))
        names.push_back(e.path().filename());
    // Directory order is unspecified; sorting makes front() name the same package for damage and
    // repair.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CRowWorld::ServerList(const std::string& ver) const {
    return "[common]\r\nRegionNum=1\r\nVer=" + ver + "\r\nFtpPath=" + FtpPath() +
           "\r\nHttpPath=/sv\r\nNOTICE=\r\n[Region1]\r\nName=Test\r\nFTPURL=" + m_options.ftpHost +
           "\r\nFTPID=" + kUser + "\r\nFTPPW=" + kPassword +
           "\r\nServerIP=127.0.0.1\r\nServerPort=7000\r\nHTTPURL=" + m_web.Url() + "\r\n";
}

void CRowWorld::WriteInstalledConfig() {
    WriteText(m_strGame + "Config.ini", ServerList("1.0"));
}

void CRowState::StartScriptedPatchServer(CFtpScript script, int strikes) {
    script.root = world.Publisher().m_ftp.Path();
    // The counter is shared with the script, so EndScriptedFault reaches the server while it runs.
    // It has to be set before the peer is built from the script.
    ftpFaults = std::make_shared<std::atomic<int>>(strikes);
    script.faultsLeft = ftpFaults;
    ftp = std::make_unique<CFaultPeer>(FtpScript(script), world.FtpHost(), kFtpPort);
}

void CRowState::DamageFirstPackage() {
    const std::string first = world.FtpTree() + kPackageFolder + "/" + world.Packages().front();
    // copy_file throws if the target exists, so a row can damage its package only once.
    fs::copy_file(first, world.Dir() / "good-package");
    std::string bytes = ReadText(first);
    // Inverting changes every byte it touches and keeps the file size: in a package of 150000
    // bytes, offsets 75000 to 75063. The package needs at least 128 bytes for the range to fit.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    WriteText(first, bytes);
}

void CRowState::RepairFirstPackage() {
    const std::string first = world.FtpTree() + kPackageFolder + "/" + world.Packages().front();
    fs::copy_file(world.Dir() / "good-package", first, fs::copy_options::overwrite_existing);
}

}  // namespace testing_support
