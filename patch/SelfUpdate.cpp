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

// Fetches one listed file; true when it is in place (or the transfer was stopped).
bool FetchLauncherFile(const CLauncherList::Entry& entry, gui::IProgressWindow* progress) {
    gui::HWND wnd = progress ? progress->Handle() : nullptr;
    auto status = [progress](const std::string& text) {
        if (progress) progress->SetStatusText(text);
    };
    const std::string remoteFolder = g_strFtpFolder + "/";
    if (os::EqualNoCase(entry.name, cfg::kLauncherExe)) {
        status("Downloading Orvix.exe ");
        return g_FtpDownloader.Download(remoteFolder, cfg::kLauncherExe, g_strModuleDir,
                                        cfg::kNewLauncherExe, wnd);
    }
    if (os::EqualNoCase(entry.name, cfg::kSkinLibrary)) {
        status("Downloading Interface.dll ");
        return g_FtpDownloader.Download(remoteFolder, cfg::kSkinLibrary, g_strModuleDir,
                                        cfg::kNewSkinLibrary, wnd);
    }
    status("Downloading " + entry.name);
    const std::string part = entry.name + kPartSuffix;
    if (!g_FtpDownloader.Download(remoteFolder, entry.name, g_strModuleDir, part, wnd)) {
        os::DeleteFile(g_strModuleDir + part);
        return false;
    }
    const std::string partPath = g_strModuleDir + part;
    // The listed digest, in either letter case, verifies the file. A file listed
    // without one is put in place unverified, but only when its transfer was not cut
    // short by a stop request.
    const bool verified = entry.digest.empty()
                              ? !g_FtpDownloader.m_bStop
                              : os::EqualNoCase(GetFileMD5(partPath), entry.digest);
    if (!verified) {
        os::DeleteFile(partPath);  // incomplete or not the listed file
        return false;
    }
    const std::string target = os::FsPath(g_strModuleDir + entry.name);
    os::SetReplacementMode(os::FsPath(partPath), target);
    if (std::rename(os::FsPath(partPath).c_str(), target.c_str()) != 0) {
        os::DeleteFile(partPath);
        return false;
    }
    return true;
}

}  // namespace

bool CUpdateManager::RunSelfUpdate() {
    CLauncherList list;
    if (!list.Load(g_strFixDir + cfg::kLauncherListName)) {
        gui::AfxMessageBox("Orvix File Download Fail!");
        return false;
    }

    bool connected = false;
    for (int tries = 0; tries < kConnectTries && !connected; ++tries) {
        if (m_bAbort) return false;
        connected = g_FtpDownloader.Connect(g_strFtpUrl, kFtpPort, g_strFtpId, g_strFtpPassword);
    }
    if (!connected) {
        gui::AfxMessageBox("Fails Connecting Client FTP");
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
        } else if (FetchLauncherFile(entry, m_pProgressWnd)) {
            failures = 0;
        } else if (++failures >= kFailuresInARow) {
            break;
        }
    }
    // A stop during the last file ends the stage as well.
    if (m_bAbort) return false;
    if (failures >= kFailuresInARow) {
        gui::AfxMessageBox("Orvix File Download Fail!");
        return false;
    }
    return true;
}
