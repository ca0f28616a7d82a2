// The update job: control files over HTTP, the launcher self-update, the catalogue and
// its comparison with the installed game, the package files over FTP, the extraction,
// and install completion.
#include <atomic>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "config/FixedNames.h"
#include "formats/DigestCache.h"
#include "formats/FileManager.h"
#include "formats/ServerPath.h"
#include "formats/BackgroundSha256.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "patch/Globals.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Trace.h"

namespace {

constexpr int kHttpTries = 30;
constexpr int kPackageAttempts = 5;
constexpr uint32_t kPackageRetryPauseMs = 100;  // before a package's next attempt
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
// told them, and a stop by the player needs no telling at all. The box comes once the
// progress dialog has gone, over the main window: the job is over by then.
class CFailureReport {
public:
    explicit CFailureReport(CUpdateManager& job)
        : m_job(job), m_nBoxesBefore(gui::ThreadBoxCount()) {}

    // Always false, the job's result.
    bool Fail(const std::string& text) const {
        if (!m_job.m_bAbort && gui::ThreadBoxCount() == m_nBoxesBefore) m_job.TellJobFailed(text);
        return false;
    }

private:
    CUpdateManager& m_job;
    unsigned m_nBoxesBefore;
};

constexpr const char* kUnverifiedSuffix = ".unverified";

std::string NotInRelease(const std::string& name) {
    return name + " is not part of the publisher's signed release.";
}

std::string NotMatching(const std::string& name, const std::string& server) {
    return name + " from the " + server + " does not match the publisher's signed release.";
}

// Puts `from` in the place of `to` in one step.
bool ReplaceWith(const std::string& from, const std::string& to) {
    if (std::rename(os::FsPath(from).c_str(), os::FsPath(to).c_str()) == 0) return true;
    os::DeleteFile(from);
    return false;
}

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
    if (m_pProgressWnd) m_pProgressWnd->SetScope(gui::ProgressScope::None);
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
            NoteReleaseInstalled();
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
    NoteReleaseInstalled();
    FinishInstall(true);
    return true;
}

// A signed release in place is the oldest the launcher takes from now on.
void CUpdateManager::NoteReleaseInstalled() {
    if (m_trust.Enabled() && !m_trust.NoteInstalled(g_strFixDir + cfg::kInstalledReleaseName))
        os::OutputDebugString("The installed release number could not be recorded\n");
}

void CUpdateManager::SetStatus(const std::string& text) {
    if (m_pProgressWnd) m_pProgressWnd->SetStatusText(text);
}

void CUpdateManager::TellJobFailed(const std::string& text) {
    // Decided on before the dialog closes; closing it may set off a stop (the job runner
    // ends its run there), which must not swallow the box that says why the job ended.
    const gui::CBoxGateLifted lifted;
    if (m_pProgressWnd) m_pProgressWnd->Close();
    gui::AfxMessageBox(text);
}

gui::HWND CUpdateManager::ProgressHandle() const {
    return m_pProgressWnd ? m_pProgressWnd->Handle() : nullptr;
}

// The catalogue, the digest list and the launcher list into the fix folder. The
// launcher list may fail: the self-update then works from the one an earlier job left.
// A launcher that trusts only signed releases fetches the manifest first, and takes each
// file only once it matches the manifest: until then it lies beside the one it replaces,
// so that a refused file leaves the last verified one in place.
bool CUpdateManager::FetchControlFiles() {
    if (m_trust.Enabled() && !FetchManifest()) return false;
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
        const std::string saved = m_trust.Enabled() ? file.local + kUnverifiedSuffix : file.local;
        const HttpResult result = FetchControlFile(file.url, saved, file.message, file.maxBytes,
                                                   ProgressHandle(), m_bAbort);
        if (m_bAbort) {
            if (saved != file.local) os::DeleteFile(saved);
            return false;
        }
        if (result == HttpResult::Failed && file.required) {
            TellJobFailed(file.message);
            return false;
        }
        if (!m_trust.Enabled()) continue;
        // What is used from here on is what the manifest describes: the new file, or the
        // launcher list an earlier job left when the new one could not be fetched.
        const std::string name = FileNameOf(file.url);
        const CReleaseTrust::Entry* entry = m_trust.Find(CReleaseTrust::Kind::Control, name);
        const std::string& candidate = result == HttpResult::InPlace ? saved : file.local;
        if (!entry || !CReleaseTrust::FileMatches(*entry, candidate)) {
            if (saved != file.local) os::DeleteFile(saved);
            TellJobFailed(entry ? NotMatching(name, "web server") : NotInRelease(name));
            return false;
        }
        if (result == HttpResult::InPlace && !ReplaceWith(saved, file.local)) {
            TellJobFailed("Can not write " + file.local + ".");
            return false;
        }
    }
    return true;
}

// The manifest of a signed release and its signature, with the tries and boxes of the
// other control files; kept in the fix folder once it verifies.
bool CUpdateManager::FetchManifest() {
    m_trust.Forget();
    const struct {
        std::string url, local;
        uint64_t maxBytes;
    } files[] = {
        {g_strHttpUrl + g_strHttpManifestPath, g_strFixDir + cfg::kManifestName,
         CReleaseManifest::kMaxBytes},
        {g_strHttpUrl + g_strHttpManifestSignaturePath, g_strFixDir + cfg::kManifestSignatureName,
         1024},
    };
    for (const auto& file : files) {
        const std::string message = "Can Not Open HTTP " + FileNameOf(file.url);
        const HttpResult result = FetchControlFile(file.url, file.local + kUnverifiedSuffix,
                                                   message, file.maxBytes, ProgressHandle(),
                                                   m_bAbort);
        if (m_bAbort) return false;
        if (result == HttpResult::Failed) {
            TellJobFailed(message);
            return false;
        }
    }
    const ManifestVerdict verdict =
        m_trust.TakeManifest(files[0].local + kUnverifiedSuffix, files[1].local + kUnverifiedSuffix,
                             m_szNewVer, g_strFixDir + cfg::kInstalledReleaseName);
    if (verdict != ManifestVerdict::Valid) {
        for (const auto& file : files) os::DeleteFile(file.local + kUnverifiedSuffix);
        TellJobFailed(std::string(cfg::kManifestName) + " from the web server " +
                      ManifestVerdictText(verdict) + ".");
        return false;
    }
    for (const auto& file : files) ReplaceWith(file.local + kUnverifiedSuffix, file.local);
    return true;
}

bool CUpdateManager::UpdateLauncherFiles() {
    const CFailureReport report(*this);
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
        const CFailureReport report(*this);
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
    const CFailureReport report(*this);
    if (m_pProgressWnd) m_pProgressWnd->SetScope(gui::ProgressScope::Files);
    CDigestCache cache(g_strFixDir + cfg::kDigestCacheName, g_strModuleDir);
    cache.IgnoreRecords(m_bRepair);
    if (!needed.Compare(g_strModuleDir, &g_ServerCatalogue, m_pProgressWnd,
                        g_strFixDir + cfg::g_strVersionCheckName, false, &m_bAbort, &cache)) {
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
    const auto& items = needed.m_compressList.Items();
    // Which packages lie complete in the temp folder already. Of a signed release, a
    // package counts only when the manifest describes it, and a complete one only once
    // its bytes match.
    std::vector<const CReleaseTrust::Entry*> signedEntries(items.size(), nullptr);
    std::vector<char> complete(items.size(), 0);
    bool anyToFetch = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const CCompressItem& item = *items[i];
        const std::string local = g_strTempDir + item.m_strName;
        if (m_trust.Enabled()) {
            signedEntries[i] = m_trust.Find(CReleaseTrust::Kind::Package, item.m_strName);
            if (!signedEntries[i]) {
                needed.RemoveAllItems();
                TellJobFailed(NotInRelease(item.m_strName));
                return FetchResult::Failed;
            }
        }
        complete[i] = PackageComplete(local, item.m_status.m_size);
        if (complete[i] && signedEntries[i] &&
            !CReleaseTrust::FileMatches(*signedEntries[i], local)) {
            complete[i] = 0;
            if (IsSafeServerPath(item.m_strName)) os::DeleteFile(local);
        }
        if (!complete[i]) anyToFetch = true;
    }
    // The bytes of the downloads together, for the dialog's figures.
    uint64_t allBytes = 0;
    {
        std::unordered_set<std::string> counted;
        for (size_t i = 0; i < items.size(); ++i)
            if (!complete[i] && counted.insert(items[i]->m_strName).second)
                allBytes += items[i]->m_status.m_size;
    }
    uint64_t bytesBefore = 0;
    // A job whose packages all lie complete in the temp folder needs no login.
    if (anyToFetch &&
        !g_FtpDownloader.Connect(g_strFtpUrl, kFtpPort, g_strFtpId, g_strFtpPassword)) {
        SetStatus("FTP Connect Fail!!");
        CFailureReport(*this).Fail("FTP Connect Fail!!");
        return FetchResult::Failed;
    }
    m_bNothingToUpdate = false;
    needed.SetBaseFolder(g_strTempDir);
    const int total = static_cast<int>(needed.m_compressList.GetCount());
    int fetched = 0;
    std::unordered_set<std::string> fetchedNames;
    // Packages of a signed release are hashed as they arrive, on a thread of their own.
    std::unique_ptr<CBackgroundSha256> received;
    if (m_trust.Enabled()) received = std::make_unique<CBackgroundSha256>();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (m_bAbort) return FetchResult::Stopped;
        std::string remoteFolder = g_strFtpRoot + item->m_strFolder + "/";
        for (char& c : remoteFolder)
            if (c == '\\') c = '/';
        const std::string local = g_strTempDir + item->m_strName;
        // Checked once more: the list may name a package twice. A signed one must also
        // have been verified complete, or fetched (and verified) by this job.
        if (PackageComplete(local, item->m_status.m_size) &&
            (!m_trust.Enabled() || complete[i] || fetchedNames.count(item->m_strName)))
            continue;

        const CFailureReport report(*this);
        const CReleaseTrust::Entry* const signedEntry = signedEntries[i];
        int mismatches = 0;
        bool ok = false;
        // A package name that would leave the temp folder is never written.
        const bool safeName = IsSafeServerPath(item->m_strName);
        for (int attempt = 0; attempt < kPackageAttempts && !ok && !m_bAbort; ++attempt) {
            // Paces the retries of a server that fails; a package that came needs no wait.
            if (attempt > 0) os::Sleep(kPackageRetryPauseMs);
            if (m_pProgressWnd)
                m_pProgressWnd->SetScope(gui::ProgressScope::Bytes, bytesBefore, allBytes);
            SetStatus("(" + std::to_string(fetched + 1) + "/" + std::to_string(total) +
                      ") Downloading..." + item->m_strName);
            ok = safeName && g_FtpDownloader.Download(remoteFolder, item->m_strName, g_strTempDir,
                                                      item->m_strName, ProgressHandle(),
                                                      signedEntry ? received.get() : nullptr);
            // Hashed as it arrived: a package that is not the signed one is fetched
            // once more, then counts as failed.
            if (ok && signedEntry && !m_bAbort &&
                !(received->Bytes() == signedEntry->size &&
                  received->FinalHex() == signedEntry->sha256)) {
                os::DeleteFile(local);
                ok = false;
                if (++mismatches == 2) break;
            }
        }
        // A stop ends the downloads as at the top of the loop.
        if (m_bAbort) return FetchResult::Stopped;
        if (!ok) {
            needed.RemoveAllItems();
            report.Fail(mismatches ? NotMatching(item->m_strName, "patch server")
                                   : "Can not download " + item->m_strName +
                                         " from the patch server.");
            return FetchResult::Failed;
        }
        ++fetched;
        bytesBefore += item->m_status.m_size;
        done.AddCompressItem(item.get());
        fetchedNames.insert(item->m_strName);
    }
    return FetchResult::Fetched;
}

bool CUpdateManager::ExtractPackages(CFileManager& needed, CFileManager& done) {
    if (m_pProgressWnd) m_pProgressWnd->SetScope(gui::ProgressScope::None);
    SetStatus("Decompressing Files");
    const CFailureReport report(*this);
    const int extracted = needed.Extract(g_strTempDir, g_strModuleDir, &done, m_pProgressWnd);
    // The files just written get records of their own, so that the next check need not
    // read them; their old records no longer match them anyway (each is a new file).
    if (extracted &&
        !CDigestCache(g_strFixDir + cfg::kDigestCacheName, g_strModuleDir)
             .RecordInstalled(needed.Items()))
        os::OutputDebugString("The digest cache could not be written\n");
    needed.RemoveAllItems();
    if (extracted) return true;
    return report.Fail("Can not unpack the downloaded files into the game folder.");
}
