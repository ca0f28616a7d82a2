#include "patch/UpdateManager.h"

#include "patch/PublisherKeys.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "config/ConfigKeys.h"
#include "config/FixedNames.h"
#include "formats/TextListManager.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "patch/Globals.h"
#include "patch/PatchLocations.h"
#include "patch/PublisherKeys.h"
#include "platform/os/Clock.h"
#include "platform/os/CreateFolderPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ModulePath.h"
#include "platform/os/PermissionBits.h"
#include "platform/gui/Messages.h"
#include "platform/os/Trace.h"

namespace {

// How often a waiting user interface thread runs its pump.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// Set while this thread (the user interface's) waits in StartUpdate for the worker
// before: a stop asked for then is the player's cancel of the new Start.
thread_local bool t_waitingToStart = false;

}  // namespace

CUpdateManager::CUpdateManager() : m_trust(BuiltInPublisherKeys()) {
    // Before the first folder is made: nothing the launcher writes into the game folder
    // may be writable by others, whatever umask it was started with.
    os::RestrictUmask();
    m_pProgressWnd = nullptr;
    m_bLaunchOnly = false;
    auto table = std::make_unique<CTextListManager>();
    if (table->Load(os::GetModuleFolder() + cfg::g_strTextListName)) m_pTextTable = std::move(table);
    SetupPatchLocations(cfg::kFixFolder, cfg::kTempFolder);
    std::srand(os::TimeGetTime());
}

CUpdateManager::~CUpdateManager() {
    // Waiting here could block on the user interface, which is gone by now, and a
    // worker left running would go on using objects that are being destroyed: the
    // program's end must have called ShutDown.
    std::lock_guard lock(m_workerMutex);
    if (m_bWorkerRunning) {
        // The reason of an abort, as an assertion's: on stderr whether traced or not.
        std::fputs("Update manager destroyed while its worker runs\n", stderr);
        std::abort();
    }
    if (m_worker.joinable()) m_worker.join();  // it has returned already
}

void CUpdateManager::SetupPatchLocations(const std::string& fixFolder,
                                         const std::string& tempFolder) {
    g_strModuleDir = os::GetModuleFolder();
    g_strFixDir = g_strModuleDir + fixFolder + "/";
    g_strTempDir = g_strModuleDir + tempFolder + "/";

    const std::string ftpPath = cfg::Read(cfg::kFtpPath);
    const std::string httpPath = cfg::Read(cfg::kHttpPath);
    g_strFtpRoot = ftpPath + "/";
    g_strHttpCompressPath = httpPath + cfg::kRemoteCatalogue;
    g_strHttpDigestListPath = httpPath + cfg::kRemoteVersionCheck;
    g_strHttpLauncherListPath = httpPath + cfg::kRemoteLauncherList;
    g_strHttpManifestPath = httpPath + cfg::kRemoteManifest;
    g_strHttpManifestSignaturePath = httpPath + cfg::kRemoteManifestSignature;
    g_strFtpFolder = ftpPath;
    for (char& c : g_strFtpFolder)
        if (c == '\\') c = '/';

    CreateFolderPath(g_strModuleDir);
    CreateFolderPath(g_strFixDir);
    CreateFolderPath(g_strTempDir);
    // What they hold decides what runs at the next start (the launcher list, the
    // packages): the player's alone.
    for (const std::string& folder : {g_strFixDir, g_strTempDir})
        (void)::chmod(os::FsPath(folder).c_str(), 0700);
}

void CUpdateManager::SetLaunchServer(const std::string& ftpUrl, const std::string& ftpId,
                                     const std::string& ftpPassword, const std::string& serverIp,
                                     const std::string& serverPort, const std::string& httpUrl,
                                     const std::vector<std::string>& serverIpEx,
                                     const std::string& regionName) {
    m_strRegionName = regionName;
    g_strFtpUrl = ftpUrl;
    g_strFtpId = ftpId;
    g_strFtpPassword = ftpPassword;
    g_strServerIp = serverIp;
    g_strServerPort = serverPort;
    g_strHttpUrl = httpUrl;
    g_ServerIpEx = serverIpEx;
}

bool CUpdateManager::StartUpdate(bool skip, gui::IProgressWindow* progress) {
    if (m_bUpToDate || skip) {
        // The dialog that Start showed is the one that completion closes.
        if (progress) m_pProgressWnd = progress;
        m_bLaunchOnly = true;
        FinishInstall(true);
        return true;
    }
    // A job that was asked to stop may still be on its way out; it must not run on
    // beside the new one over the same downloaders and catalogue.
    m_bCancelledWhileWaiting = false;
    t_waitingToStart = true;
    WaitForWorker();
    t_waitingToStart = false;
    // The wait kept the user interface running: the player may have cancelled, or the
    // old job's end may have closed the launcher. Either way nothing starts.
    if (m_bCancelledWhileWaiting || gui::HasMainWindowEnded()) {
        os::OutputDebugString("Start given up: cancelled or ending while the job before stopped\n");
        return true;
    }

    if (progress) progress->SetStatusText("");
    m_bNothingToUpdate = false;
    m_pProgressWnd = progress;
    m_bAbort = false;
    // A stop of the job before was meant for it alone.
    g_HttpDownloader.m_bStop = false;
    g_FtpDownloader.m_bStop = false;
    if (progress) progress->SetPercent(0);

    os::OutputDebugString("Create Thread\n");
    {
        std::lock_guard lock(m_workerMutex);
        m_bWorkerRunning = true;
        auto body = [this] {
            // A stopped job's remaining failures are not the player's concern any more.
            gui::SetThreadBoxGate(&m_bAbort);
            UpdateThreadProc(this);
            gui::SetThreadBoxGate(nullptr);
            // The stop was for this job; the web downloader serves the refresh too.
            g_HttpDownloader.m_bStop = false;
            std::lock_guard ended(m_workerMutex);
            m_bWorkerRunning = false;
            m_workerEnded.notify_all();
        };
        if (m_fnStartThread(std::move(body), m_worker)) {
            m_pThread = &m_worker;
        } else {
            // The dialog stays at 0 percent until the player cancels it.
            m_bWorkerRunning = false;
            os::OutputDebugString("The update thread could not be created\n");
        }
    }

    if (os::CanOpenForReading(std::string("./") + cfg::kMovedLauncherExe))
        os::DeleteFile(std::string("./") + cfg::kMovedLauncherExe);
    return true;
}

bool CUpdateManager::StartThread(std::function<void()> body, std::thread& thread) {
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CUpdateManager::WaitForWorker() {
    std::unique_lock lock(m_workerMutex);
    if (!m_worker.joinable()) return;
    if (m_worker.get_id() == std::this_thread::get_id()) return;  // called by the job itself
    while (m_bWorkerRunning) {
        if (m_fnWaitPump) {
            lock.unlock();
            m_fnWaitPump();
            lock.lock();
        }
        m_workerEnded.wait_for(lock, kPumpInterval);
    }
    std::thread old = std::move(m_worker);
    lock.unlock();
    old.join();  // it has returned from its job: this is only its exit
}

void CUpdateManager::RequestStop() {
    m_bAbort = true;
    g_FtpDownloader.m_bStop = true;
    g_HttpDownloader.m_bStop = true;
}

void CUpdateManager::ShutDown() {
    {
        std::lock_guard lock(m_workerMutex);
        if (!m_worker.joinable()) return;
    }
    RequestStop();
    m_pThread = nullptr;
    WaitForWorker();
}

void CUpdateManager::StopUpdate() {
    if (t_waitingToStart) m_bCancelledWhileWaiting = true;
    RequestStop();
    if (m_pThread.exchange(nullptr)) os::OutputDebugString("ExitInstance Thread\n");
    if (m_pProgressWnd) m_pProgressWnd->Close();
}

unsigned CUpdateManager::UpdateThreadProc(CUpdateManager* manager) {
    if (!manager) return 0;
    os::Sleep(1000);
    if (!manager->RunUpdate()) manager->StopUpdate();
    return 1;
}
