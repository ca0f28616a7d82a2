// The server list refresh at start-up: make sure a usable Config.ini exists, then
// replace it with the list that a randomly chosen region's web server serves, and
// decide on the way whether the installed game is current with that list's version.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigKeys.h"
#include "config/FixedNames.h"
#include "net/HttpDownloader.h"
#include "patch/Globals.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Profile.h"
#include "platform/os/ScopedFd.h"

namespace {

constexpr uint32_t kOpenFlags = 0x80000002;  // reload, binary transfer
// The player waits for the refresh before the main window: an address that swallows
// every packet may hold each of the six tries this long, not a job's minute.
constexpr long kConnectTimeoutMs = 10000;
constexpr const char* kCannotDownload = "Can Not Download the server list!";

bool Exists(const char* name) { return os::CanOpenForReading(std::string("./") + name); }

bool RenameInLauncherFolder(const char* from, const char* to) {
    return std::rename(os::FsPath(g_strModuleDir + from).c_str(),
                       os::FsPath(g_strModuleDir + to).c_str()) == 0;
}

// The server list holds the patch server's password. A new one is the player's alone
// to read; one that replaces Config.ini keeps its bits, less any write by others. The
// file is made before the download, which keeps the bits of the file it replaces.
void PrepareListFile(const char* name) {
    mode_t mode = 0600;
    struct stat st;
    if (::stat(os::FsPath(g_strModuleDir + cfg::kConfigFile).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
        mode = st.st_mode & 0777 & ~(S_IWGRP | S_IWOTH);
    os::CScopedFd fd(::open(os::FsPath(g_strModuleDir + name).c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.IsOpen()) (void)::fchmod(fd.Get(), mode);
}

// The address as the player may see it: a user name or password in it stays out.
std::string ShownAddress(const std::string& address) {
    const size_t scheme = address.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    const size_t at = address.rfind('@', hostEnd == std::string::npos ? address.size() : hostEnd);
    if (at == std::string::npos || at < hostStart) return address;
    return address.substr(0, hostStart) + address.substr(at + 1);
}

// A body that names no region (an error page, a compressed body, a count below one) is
// not a server list:
// it never becomes the launcher's list.
bool IsServerList(const char* path) { return cfg::Read(cfg::kRegionNum, path) > 0; }

void CopyVersion(char (&field)[32], const std::string& value) {
    size_t n = std::min(value.size(), sizeof field - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

}  // namespace

// A launcher that takes only signed releases takes a server list only with the
// publisher's signature, which lies beside it on the web server.
bool CUpdateManager::ServerListSigned(const std::string& address, const std::string& path) {
    if (!m_trust.Enabled()) return true;
    const std::string signature =
        g_strModuleDir + cfg::kConfigTempFile + cfg::kSignatureSuffix;
    const bool ok =
        g_HttpDownloader.OpenUrl(address + cfg::kSignatureSuffix, kOpenFlags, kConnectTimeoutMs) &&
        g_HttpDownloader.SaveToFile(signature, nullptr, 1024) &&
        m_trust.FileSigned(path, signature);
    os::DeleteFile(signature);
    return ok;
}

// A downloaded list is taken only when it names a region and, for a launcher with the
// publisher's keys, carries their signature; otherwise it goes, and the player is told.
bool CUpdateManager::TakeDownloadedList(const std::string& address, const char* path) {
    const char* refusal = !IsServerList(path)                 ? "could not be read"
                          : !ServerListSigned(address, path) ? "is not signed by the publisher"
                                                              : nullptr;
    if (!refusal) return true;
    os::DeleteFile(path);
    gui::AfxMessageBox("The server list from " + ShownAddress(address) + " " + refusal + ".");
    return false;
}

int CUpdateManager::RefreshServerList() {
    // Phase A: a usable Config.ini.
    const bool haveConfig = Exists(cfg::kConfigFile);
    const bool haveTemp = Exists(cfg::kConfigTempFile);
    bool download = false;
    if (haveConfig && cfg::Read(cfg::kRegionNum) != 0) {
        os::DeleteFile(cfg::kConfigTempPath);
        m_bUpToDate = false;
    } else {
        if (haveConfig) os::DeleteFile(cfg::kConfigPath);
        if (haveTemp)
            RenameInLauncherFolder(cfg::kConfigTempFile, cfg::kConfigFile);
        else
            download = true;
    }
    if (download) {
        const std::string address = m_strPublisherUrl + cfg::kDefaultServerListPath;
        if (!g_HttpDownloader.OpenUrl(address, kOpenFlags, kConnectTimeoutMs)) {
            gui::AfxMessageBox(kCannotDownload);
            return 0;
        }
        PrepareListFile(cfg::kConfigFile);
        if (!g_HttpDownloader.SaveToFile(g_strModuleDir + cfg::kConfigFile, nullptr,
                                         m_limits.m_nServerList)) {
            os::DeleteFile(cfg::kConfigPath);
            gui::AfxMessageBox(kCannotDownload);
            return 0;
        }
        if (!TakeDownloadedList(address, cfg::kConfigPath)) return 0;
    }

    // Phase B: the list of a region's web server.
    int regions = cfg::Read(cfg::kRegionNum);
    if (regions == 0) {
        // A list left by an earlier run that names no region; the next start fetches
        // the publisher's list instead.
        gui::AfxMessageBox(std::string(cfg::kConfigFile) + " holds no server list.");
        return 0;
    }
    // The remainder takes the sign of the random value: a negative count picks among as
    // many sections as a positive one, and either is bounded.
    regions = std::clamp(regions, -cfg::kMaxRegionSections, cfg::kMaxRegionSections);
    const int k = 1 + std::rand() % regions;
    SetupPatchLocations(cfg::kFixFolder, cfg::kTempFolder);
    const std::string address =
        cfg::ReadRegion(k, cfg::kHttpUrl) + cfg::Read(cfg::kHttpPath) + cfg::kRemoteConfig;

    m_bUpToDate = false;
    if (!g_HttpDownloader.OpenUrl(address, kOpenFlags, kConnectTimeoutMs)) {
        gui::AfxMessageBox(kCannotDownload);
        return 0;
    }
    PrepareListFile(cfg::kConfigTempFile);
    if (!g_HttpDownloader.SaveToFile(g_strModuleDir + cfg::kConfigTempFile, nullptr,
                                     m_limits.m_nServerList)) {
        gui::AfxMessageBox(kCannotDownload);
        return 0;
    }
    if (!TakeDownloadedList(address, cfg::kConfigTempPath)) return 0;

    CopyVersion(m_szOldVer, cfg::Read(cfg::kVer));
    CopyVersion(m_szNewVer, cfg::Read(cfg::kVer, cfg::kConfigTempPath));
    m_nUpdateMark = cfg::Read(cfg::kUpdate);

    const char* mark = "0";
    if (m_szOldVer[0] != '\0' && Exists(cfg::kGameClient) && m_nUpdateMark == 1 &&
        std::strcmp(m_szOldVer, m_szNewVer) == 0) {
        m_bUpToDate = true;
        mark = "1";
    }
    os::WritePrivateProfileString(cfg::kCommon, cfg::kUpdate.key, mark, cfg::kConfigTempPath);

    // The rename replaces Config.ini in one step: a crash leaves the old list or the new.
    RenameInLauncherFolder(cfg::kConfigTempFile, cfg::kConfigFile);
    g_HttpDownloader.CloseUrl();
    return 1;
}
