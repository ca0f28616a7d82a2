// The update job: control files over HTTP, the launcher self-update, the catalogue and
// its comparison with the installed game, the package files over FTP, the extraction,
// and install completion.
#include <atomic>
#include <memory>

#include "config/FixedNames.h"
#include "formats/FileManager.h"
#include "formats/ServerPath.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "patch/Globals.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"

namespace {

constexpr int kHttpTries = 30;
constexpr int kPackageAttempts = 5;
constexpr uint32_t kPackagePauseMs = 100;
constexpr uint32_t kCatalogueVersion = 0x20000;
constexpr int kFtpPort = 21;
constexpr uint32_t kOpenFlags = 0x80000002;  // reload, binary transfer

enum class HttpResult { InPlace, Failed };

// One control file: up to 30 tries of open and save; every failed open shows the
// file's message. A stop request ends the tries (and their boxes).
HttpResult FetchControlFile(const std::string& url, const std::string& local,
                            const std::string& message, uint64_t maxBytes, gui::HWND progress,
                            const std::atomic<bool>& abort) {
    for (int tries = 0; tries < kHttpTries;) {
        if (abort) return HttpResult::Failed;
        if (!g_HttpDownloader.OpenUrl(url, kOpenFlags)) {
            if (abort) return HttpResult::Failed;
            gui::AfxMessageBox(message);
            ++tries;
            continue;
        }
        if (!g_HttpDownloader.SaveToFile(local, progress, maxBytes)) {
            ++tries;
            continue;
        }
        return HttpResult::InPlace;
    }
    return HttpResult::Failed;
}

bool PackageComplete(const std::string& path, uint32_t size) {
    uint64_t have = 0;
    return os::CanOpenForReading(path) && os::GetFileSize(path, have) && have == size;
}

// Every way a job ends without the game tells the player why, once. A step that failed
// may have shown its own box on the way (the comparison, the extraction): then it has
// told them, and a stop by the player needs no telling at all.
class CFailureReport {
public:
    explicit CFailureReport(const std::atomic<bool>& abort)
        : m_abort(abort), m_nBoxesBefore(gui::ThreadBoxCount()) {}

    // Always false, the job's result.
    bool Fail(const std::string& text) const {
        if (!m_abort && gui::ThreadBoxCount() == m_nBoxesBefore) gui::AfxMessageBox(text);
        return false;
    }

private:
    const std::atomic<bool>& m_abort;
    unsigned m_nBoxesBefore;
};

// The last part of a server path, as the player knows the file.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The job, phase by phase; each phase takes what the one before produced and ends the
// job when it fails.
bool CUpdateManager::RunUpdate() {
    SetupPatchLocations(cfg::kFixFolder, cfg::kTempFolder);
    SetStatus("Make update file list");
    if (!FetchControlFiles()) return false;
    if (!UpdateLauncherFiles()) return false;

    CFileManager needed;
    CFileManager done;
    switch (CheckInstallation(needed)) {
        case CheckResult::Failed: return false;
        case CheckResult::Current:
            m_bNothingToUpdate = true;
            SetStatus("All File's Version OK!");
            FinishInstall(true);
            return true;
        case CheckResult::Outdated: break;
    }
    switch (FetchPackages(needed, done)) {
        case FetchResult::Failed: return false;
        case FetchResult::Stopped:
            // A cancel during the downloads closes the launcher without the game.
            FinishInstall(false);
            return false;
        case FetchResult::Fetched: break;
    }
    if (!ExtractPackages(needed, done)) return false;
    FinishInstall(true);
    return true;
}

void CUpdateManager::SetStatus(const std::string& text) {
    if (m_pProgressWnd) m_pProgressWnd->SetStatusText(text);
}

gui::HWND CUpdateManager::ProgressHandle() const {
    return m_pProgressWnd ? m_pProgressWnd->Handle() : nullptr;
}

// The catalogue, the digest list and the launcher list into the fix folder. The
// launcher list may fail: the self-update then works from the one an earlier job left.
bool CUpdateManager::FetchControlFiles() {
    const struct {
        std::string url, local, message;
        uint64_t maxBytes;
        bool required;
    } files[] = {
        {g_strHttpUrl + g_strHttpCompressPath, g_strFixDir + cfg::g_strLocalCatalogueName,
         "Can Not Open HTTP file1", m_limits.m_nCatalogue, true},
        {g_strHttpUrl + g_strHttpDigestListPath, g_strFixDir + cfg::g_strVersionCheckName,
         "Can Not Open HTTP file2", m_limits.m_nDigestList, true},
        {g_strHttpUrl + g_strHttpLauncherListPath, g_strFixDir + cfg::kLauncherListName,
         "Can Not Open HTTP file3", m_limits.m_nLauncherList, false},
    };
    for (const auto& file : files) {
        const HttpResult result = FetchControlFile(file.url, file.local, file.message,
                                                   file.maxBytes, ProgressHandle(), m_bAbort);
        if (m_bAbort) return false;
        if (result == HttpResult::Failed && file.required) {
            gui::AfxMessageBox(file.message);
            return false;
        }
    }
    return true;
}

bool CUpdateManager::UpdateLauncherFiles() {
    const CFailureReport report(m_bAbort);
    if (RunSelfUpdate()) return true;
    return report.Fail("Can not update the launcher's own files from the patch server.");
}

// Loads this job's catalogue and compares the installed game with it: `needed` gets
// the entries to unpack and the packages to fetch.
CUpdateManager::CheckResult CUpdateManager::CheckInstallation(CFileManager& needed) {
    const std::string catalogue = g_strFixDir + cfg::g_strLocalCatalogueName;
    const std::string unreadable =
        "Can not read " + FileNameOf(g_strHttpCompressPath) + " from the web server.";
    {
        const CFailureReport report(m_bAbort);
        if (!g_ServerCatalogue.CheckFile(catalogue, kCatalogueVersion)) {
            needed.Load(catalogue);  // tells the player when the header is not a catalogue's
            report.Fail(unreadable);
            return CheckResult::Failed;
        }
        // Every job works from this job's catalogue alone.
        g_ServerCatalogue.RemoveAllItems();
        g_ServerCatalogue.m_compressList.RemoveAll();
        if (!g_ServerCatalogue.Load(catalogue)) {
            report.Fail(unreadable);
            return CheckResult::Failed;
        }
    }
    const CFailureReport report(m_bAbort);
    if (!needed.Compare(g_strModuleDir, &g_ServerCatalogue, m_pProgressWnd,
                        g_strFixDir + cfg::g_strVersionCheckName, false, &m_bAbort)) {
        report.Fail("Can not check the installed game files against " +
                    FileNameOf(g_strHttpDigestListPath) + ".");
        return CheckResult::Failed;
    }
    // A cancelled comparison never goes on to the launch.
    if (m_bAbort) return CheckResult::Failed;
    return needed.IsEmpty() ? CheckResult::Current : CheckResult::Outdated;
}

// Every package of `needed` that is not complete in the temp folder, from the patch
// server; each one fetched is added to `done`.
CUpdateManager::FetchResult CUpdateManager::FetchPackages(CFileManager& needed,
                                                          CFileManager& done) {
    if (m_bAbort) return FetchResult::Failed;
    // A job whose packages all lie complete in the temp folder has nothing to fetch and
    // needs no login.
    bool anyToFetch = false;
    for (const auto& item : needed.m_compressList.Items())
        if (!PackageComplete(g_strTempDir + item->m_strName, item->m_status.m_size))
            anyToFetch = true;
    if (anyToFetch &&
        !g_FtpDownloader.Connect(g_strFtpUrl, kFtpPort, g_strFtpId, g_strFtpPassword)) {
        SetStatus("FTP Connect Fail!!");
        CFailureReport(m_bAbort).Fail("FTP Connect Fail!!");
        return FetchResult::Failed;
    }
    m_bNothingToUpdate = false;
    needed.SetBaseFolder(g_strTempDir);
    const int total = static_cast<int>(needed.m_compressList.GetCount());
    int fetched = 0;
    for (const auto& item : needed.m_compressList.Items()) {
        if (m_bAbort) return FetchResult::Stopped;
        std::string remoteFolder = g_strFtpRoot + item->m_strFolder + "/";
        for (char& c : remoteFolder)
            if (c == '\\') c = '/';
        const std::string local = g_strTempDir + item->m_strName;
        if (PackageComplete(local, item->m_status.m_size)) continue;

        const CFailureReport report(m_bAbort);
        bool ok = false;
        // A package name that would leave the temp folder is never written.
        const bool safeName = IsSafeServerPath(item->m_strName);
        for (int attempt = 0; attempt < kPackageAttempts && !ok && !m_bAbort; ++attempt) {
            SetStatus("(" + std::to_string(fetched + 1) + "/" + std::to_string(total) +
                      ") Downloading..." + item->m_strName);
            ok = safeName && g_FtpDownloader.Download(remoteFolder, item->m_strName, g_strTempDir,
                                                      item->m_strName, ProgressHandle());
            os::Sleep(kPackagePauseMs);
        }
        // A stop ends the downloads as at the top of the loop.
        if (m_bAbort) return FetchResult::Stopped;
        if (!ok) {
            needed.RemoveAllItems();
            report.Fail("Can not download " + item->m_strName + " from the patch server.");
            return FetchResult::Failed;
        }
        ++fetched;
        done.AddCompressItem(item.get());
    }
    return FetchResult::Fetched;
}

bool CUpdateManager::ExtractPackages(CFileManager& needed, CFileManager& done) {
    SetStatus("Decompressing Files");
    const CFailureReport report(m_bAbort);
    const int extracted = needed.Extract(g_strTempDir, g_strModuleDir, &done, m_pProgressWnd);
    needed.RemoveAllItems();
    if (extracted) return true;
    return report.Fail("Can not unpack the downloaded files into the game folder.");
}
