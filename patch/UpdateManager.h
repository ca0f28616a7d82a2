#pragma once
// The patch engine's one object: the patch locations, the launch values of the region
// being started, the worker thread that runs an update job, and the marks that the
// server list refresh leaves for the next Start.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "patch/ControlFileLimits.h"
#include "patch/ReleaseTrust.h"
#include "platform/gui/ProgressWindow.h"

class CFileManager;
class CTextListManager;

class CUpdateManager {
public:
    CUpdateManager();
    virtual ~CUpdateManager();
    CUpdateManager(const CUpdateManager&) = delete;
    CUpdateManager& operator=(const CUpdateManager&) = delete;

    // Recomputes the patch locations from the launcher's folder and Config.ini and
    // creates the launcher, fix and temp folders.
    void SetupPatchLocations(const std::string& fixFolder, const std::string& tempFolder);

    // Copies the chosen region's values verbatim into the launch values; `regionName`
    // names the region to the player when its game server address is refused.
    void SetLaunchServer(const std::string& ftpUrl, const std::string& ftpId,
                         const std::string& ftpPassword, const std::string& serverIp,
                         const std::string& serverPort, const std::string& httpUrl,
                         const std::vector<std::string>& serverIpEx,
                         const std::string& regionName = "");

    // Starts a job on the worker thread, or, when the installation is current or
    // `skip` is set, goes straight to the launch on the calling thread. Always true.
    bool StartUpdate(bool skip, gui::IProgressWindow* progress);

    // Asks the job to stop and closes the progress dialog; does not wait. The job then
    // makes no further attempt and shows no further message box; a transfer under way
    // ends at its next block or check.
    void StopUpdate();

    // The worker thread's entry.
    static unsigned UpdateThreadProc(CUpdateManager* manager);

    // The update job; true when it ended in install completion with the launch.
    bool RunUpdate();

    // Install completion and the game launch (or, with `launch` false, the close of
    // the launcher without it).
    void FinishInstall(bool launch);

    // Replaces Config.ini with the region's current server list; 1 on success.
    int RefreshServerList();

    // Waits for a worker that is still running (or stopping) to end, running the
    // wait pump meanwhile.
    void WaitForWorker();

    // The program's end: stops a running job and waits for its worker, while the user
    // interface can still answer it. Must run before the manager is destroyed; the
    // destructor only checks that it did.
    void ShutDown();

    // Called over and over while the user interface thread waits for the worker, so
    // that what the worker asks of that thread (a box, WM_CLOSE) is still answered.
    void SetWaitPump(std::function<void()> pump) { m_fnWaitPump = std::move(pump); }

    // Smaller caps let tests show what a cap does without sending hundreds of MiB.
    void SetControlFileLimitsForTest(const CControlFileLimits& limits) { m_limits = limits; }

    // Starts the worker running `body`; false when no thread could be made. Tests
    // replace it to see what happens when thread creation fails.
    using ThreadStarter = std::function<bool(std::function<void()> body, std::thread& thread)>;
    void SetThreadStarterForTest(ThreadStarter starter) { m_fnStartThread = std::move(starter); }

    // The publisher's web site, where the default server list lies (the build's
    // ORVIX_PUBLISHER_URL unless set).
    void SetPublisherUrl(const std::string& url) { m_strPublisherUrl = url; }

    // Marks left by the refresh.
    int m_nUpdateMark = 0;
    char m_szOldVer[32] = {};
    char m_szNewVer[32] = {};

    gui::IProgressWindow* m_pProgressWnd = nullptr;
    std::unique_ptr<CTextListManager> m_pTextTable;

    std::atomic<bool> m_bAbort{false};
    // The running worker; null when none runs or a stop was requested.
    std::atomic<std::thread*> m_pThread{nullptr};
    std::atomic<bool> m_bNothingToUpdate{false};
    std::atomic<bool> m_bLaunchOnly{false};
    std::atomic<bool> m_bUpToDate{false};
    // A repair reads every installed file, whatever the digest cache says.
    std::atomic<bool> m_bRepair{false};

    // The box that tells why the job ends: once the progress dialog has closed, so that
    // it shows over the main window.
    void TellJobFailed(const std::string& text);

private:
    // The job's phases, in order (UpdateJob.cpp).
    enum class CheckResult { Failed, Current, Outdated };
    enum class FetchResult { Failed, Stopped, Fetched };
    bool FetchControlFiles();
    bool FetchManifest();
    bool UpdateLauncherFiles();
    CheckResult CheckInstallation(CFileManager& needed);
    FetchResult FetchPackages(CFileManager& needed, CFileManager& done);
    bool ExtractPackages(CFileManager& needed, CFileManager& done);
    void NoteReleaseInstalled();
    void SetStatus(const std::string& text);
    gui::HWND ProgressHandle() const;

    bool RunSelfUpdate();
    bool ServerListSigned(const std::string& address, const std::string& path);
    bool TakeDownloadedList(const std::string& address, const char* path);
    // The stop flags of the job and of both downloaders.
    void RequestStop();

    static bool StartThread(std::function<void()> body, std::thread& thread);

    std::string m_strPublisherUrl = ORVIX_PUBLISHER_URL;
    CControlFileLimits m_limits;
    CReleaseTrust m_trust;
    std::string m_strRegionName;
    std::function<void()> m_fnWaitPump;
    ThreadStarter m_fnStartThread = &CUpdateManager::StartThread;
    std::mutex m_workerMutex;  // guards the three below
    std::condition_variable m_workerEnded;
    std::thread m_worker;           // the thread object m_pThread points at while it runs
    bool m_bWorkerRunning = false;  // the worker has not yet returned from its job
    bool m_bCancelledWhileWaiting = false;  // user interface thread only
};
