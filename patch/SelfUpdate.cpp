// The launcher self-update: every file of the launcher list whose digest differs from
// the installed one is fetched from the patch server. The running executable and the
// skin library are written beside the installed ones ("Orvix.exe_", "Interface.dll_")
// and installed at the next start once they verify; any other file is fetched into a
// temporary file and put in place only when its digest is the listed one (letter case
// aside), or when the list gives no digest for it.
#include <cstdio>

#include "config/FixedNames.h"
#include "formats/MD5.h"
#include "formats/ServerPath.h"
#include "net/FtpDownloader.h"
#include "patch/Globals.h"
#include "patch/LauncherList.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/FileSystem.h"
#include "platform/os/NoCase.h"
#include "platform/os/PermissionBits.h"

namespace {

constexpr int kConnectTries = 30;
constexpr int kFailuresInARow = 30;
constexpr int kFtpPort = 21;
constexpr const char* kPartSuffix = ".orvix-part";

enum class LauncherFetch { InPlace, Failed, Refused };

// Of a signed release, a fetched file is kept only when it is the one the manifest
// describes; otherwise it goes and the player is told which file the server gave.
bool KeepSigned(const CReleaseTrust::Entry* signedEntry, const std::string& listedName,
                const std::string& path, CUpdateManager& job) {
    if (!signedEntry || g_FtpDownloader.m_bStop || CReleaseTrust::FileMatches(*signedEntry, path))
        return true;
    os::DeleteFile(path);
    job.TellJobFailed(listedName +
                      " from the patch server does not match the publisher's signed release.");
    return false;
}

// Fetches one listed file: in place (or the transfer was stopped), failed, or refused as
// not the signed file.
LauncherFetch FetchLauncherFile(const CLauncherList::Entry& entry, gui::IProgressWindow* progress,
                                const CReleaseTrust::Entry* signedEntry, CUpdateManager& job) {
    gui::HWND wnd = progress ? progress->Handle() : nullptr;
    auto status = [progress](const std::string& text) {
        if (progress) progress->SetStatusText(text);
    };
    const std::string remoteFolder = g_strFtpFolder + "/";
    const bool launcher = os::EqualNoCase(entry.name, cfg::kLauncherExe);
    if (launcher || os::EqualNoCase(entry.name, cfg::kSkinLibrary)) {
        const char* name = launcher ? cfg::kLauncherExe : cfg::kSkinLibrary;
        const char* local = launcher ? cfg::kNewLauncherExe : cfg::kNewSkinLibrary;
        status(std::string("Downloading ") + name + " ");
        if (!g_FtpDownloader.Download(remoteFolder, name, g_strModuleDir, local, wnd))
            return LauncherFetch::Failed;
        return KeepSigned(signedEntry, name, g_strModuleDir + local, job) ? LauncherFetch::InPlace
                                                                          : LauncherFetch::Refused;
    }
    status("Downloading " + entry.name);
    const std::string part = entry.name + kPartSuffix;
    if (!g_FtpDownloader.Download(remoteFolder, entry.name, g_strModuleDir, part, wnd)) {
        os::DeleteFile(g_strModuleDir + part);
        return LauncherFetch::Failed;
    }
    const std::string partPath = g_strModuleDir + part;
    if (!KeepSigned(signedEntry, entry.name, partPath, job)) return LauncherFetch::Refused;
    // The listed digest, in either letter case, verifies the file. A file listed
    // without one is put in place unverified, but only when its transfer was not cut
    // short by a stop request.
    const bool verified = entry.digest.empty()
                              ? !g_FtpDownloader.m_bStop
                              : os::EqualNoCase(GetFileMD5(partPath), entry.digest);
    if (!verified) {
        os::DeleteFile(partPath);  // incomplete or not the listed file
        return LauncherFetch::Failed;
    }
    const std::string target = os::FsPath(g_strModuleDir + entry.name);
    os::SetReplacementMode(os::FsPath(partPath), target);
    if (std::rename(os::FsPath(partPath).c_str(), target.c_str()) != 0) {
        os::DeleteFile(partPath);
        return LauncherFetch::Failed;
    }
    return LauncherFetch::InPlace;
}

}  // namespace

bool CUpdateManager::RunSelfUpdate() {
    CLauncherList list;
    if (!list.Load(g_strFixDir + cfg::kLauncherListName)) {
        TellJobFailed("Orvix File Download Fail!");
        return false;
    }

    bool connected = false;
    for (int tries = 0; tries < kConnectTries && !connected; ++tries) {
        if (m_bAbort) return false;
        connected = g_FtpDownloader.Connect(g_strFtpUrl, kFtpPort, g_strFtpId, g_strFtpPassword);
    }
    if (!connected) {
        TellJobFailed("Fails Connecting Client FTP");
        return false;
    }

    gui::HWND wnd = m_pProgressWnd ? m_pProgressWnd->Handle() : nullptr;
    int failures = 0;
    for (const CLauncherList::Entry& entry : list.Entries()) {
        if (m_bAbort) return false;
        // The list comes from the server: a name that would lead out of the launcher's
        // folder is neither read nor fetched, and counts as a failed file.
        if (!IsSafeServerPath(entry.name)) {
            if (++failures >= kFailuresInARow) break;
            continue;
        }
        // Of a signed release, every listed file is one the manifest describes, with a
        // digest to check the installed file by.
        const CReleaseTrust::Entry* signedEntry = nullptr;
        if (m_trust.Enabled()) {
            signedEntry = m_trust.Find(CReleaseTrust::Kind::Launcher, entry.name);
            if (!signedEntry || entry.digest.empty()) {
                TellJobFailed(signedEntry
                                  ? entry.name + " is listed without its digest."
                                  : entry.name + " is not part of the publisher's signed release.");
                return false;
            }
        }
        // The files that run (the launcher, its skin library, the game client) are
        // never taken unverified.
        if (entry.digest.empty() && (os::EqualNoCase(entry.name, cfg::kLauncherExe) ||
                                     os::EqualNoCase(entry.name, cfg::kSkinLibrary) ||
                                     os::EqualNoCase(entry.name, cfg::kGameClient))) {
            if (++failures >= kFailuresInARow) break;
            continue;
        }
        const std::string localDigest = GetFileMD5(g_strModuleDir + entry.name);
        if (os::EqualNoCase(entry.name, cfg::kLauncherExe))
            gui::PostMessage(wnd, gui::WM_UPDATE_PROGRESS, 0, 5);
        if (entry.digest == localDigest) {
            gui::PostMessage(wnd, gui::WM_UPDATE_PROGRESS, 5, 5);
            failures = 0;
            continue;
        }
        const LauncherFetch fetched = FetchLauncherFile(entry, m_pProgressWnd, signedEntry, *this);
        if (fetched == LauncherFetch::Refused) return false;
        if (fetched == LauncherFetch::InPlace)
            failures = 0;
        else if (++failures >= kFailuresInARow)
            break;
    }
    // A stop during the last file ends the stage as well.
    if (m_bAbort) return false;
    if (failures >= kFailuresInARow) {
        TellJobFailed("Orvix File Download Fail!");
        return false;
    }
    return true;
}
