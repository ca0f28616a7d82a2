#include "app/LauncherApp.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/ActivationListener.h"
#include "app/DesktopIdentity.h"
#include "app/HandCursor.h"
#include "app/LauncherDlg.h"
#include "app/StartupId.h"
#include "app/StartupRefresh.h"
#include "config/FixedNames.h"
#include "patch/Globals.h"
#include "patch/UpdateManager.h"
#include "patch/PatchLocations.h"
#include "patch/PendingLauncherFiles.h"
#include "platform/gui/FontMap.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/gtk/GtkBackend.h"
#include "platform/os/InitOrder.h"
#include "platform/os/InstanceChannel.h"
#include "platform/os/ModulePath.h"
#include "platform/os/Process.h"
#include "platform/os/Trace.h"
#include "ui/ProgressDlg.h"
#include "ui/gtk/WebKitView.h"
#include "ui/SkinGlobals.h"

CLauncherApp theApp ORVIX_INIT_APPLICATION;

namespace {

// How long a second launcher waits for the first one's answer.
constexpr int kActivateTimeoutMs = 5000;
}  // namespace

int CheckGameProcess() {
    return os::FindProcess(cfg::kGameClient,
                           [](const os::ProcessEntry& e) { os::TraceF("%s : %d\n", e.name.c_str(), e.pid); });
}

int CLauncherApp::Run(int argc, char** argv) {
    m_argv = argv;
    for (int i = 1; i < argc; ++i) {
        m_args.emplace_back(argv[i]);
        if (m_args.back() == "--repair") m_bRepair = true;
    }
    InitInstance();
    const int status = ExitInstance();
    if (!m_startError.empty()) {
        std::fprintf(stderr, "Orvix: %s\n", m_startError.c_str());
        return 1;
    }
    return status;
}

void CLauncherApp::ShowAlone(const std::string& text) {
    std::string displayError;
    if (!gui::CGtkBackend::OpenDisplay(&displayError)) {
        m_startError = text;
        return;
    }
    gui::CGtkBackend backend;
    gui::CKernel kernel(backend);
    gui::AfxMessageBox(text);
}

bool CLauncherApp::LoadSkin(bool freshlyInstalled) {
    const std::string folder = os::GetModuleFolder();
    std::string error;
    if (m_skin.Load(folder, &m_host, error)) return true;
    // A freshly installed library that will not load gives way to the one it replaced.
    const std::filesystem::path previous = folder + cfg::kPreviousSkinLibrary;
    std::error_code ec;
    if ((freshlyInstalled || !std::filesystem::exists(folder + cfg::kSkinLibrary, ec)) &&
        std::filesystem::exists(previous, ec)) {
        os::OutputDebugString("The new " + std::string(cfg::kSkinLibrary) + " does not load: " + error +
                              "; going back to the one it replaced\n");
        std::filesystem::rename(previous, folder + cfg::kSkinLibrary, ec);
        std::string again;
        if (!ec && m_skin.Load(folder, &m_host, again)) return true;
    }
    m_startError = error;
    return false;
}

gui::BOOL CLauncherApp::InitInstance() {
    gui::SetAppTitle(cfg::kAppTitle);
    // A second launcher hands over to the running one and touches no file: not even the
    // pending launcher files, which the first one may be about to use.
    // Only a lock held by a live launcher of this user means "another launcher runs";
    // when no channel can be had, this one runs without it and says so once it can.
    auto channel = std::make_unique<os::CInstanceChannel>(cfg::kLauncherTitle);
    std::string channelError;
    switch (channel->Listen(&channelError)) {
        case os::CInstanceChannel::ListenResult::Listening:
        case os::CInstanceChannel::ListenResult::Unavailable:
            break;
        case os::CInstanceChannel::ListenResult::Taken:
            if (!os::CInstanceChannel::FindAndActivate(cfg::kLauncherTitle, {}, kActivateTimeoutMs,
                                                       StartupIdForHandOver()))
                ShowAlone("The launcher is already running, but it does not answer. Wait a "
                          "moment and start it again, or end the launcher that runs.");
            return FALSE;
    }

    const std::string moduleDir = os::GetModuleFolder();
    const PendingInstallResult pending = InstallPendingLauncherFiles(moduleDir, g_strFixDir);
    if (pending.launcherReplaced) {
        channel.reset();  // the new launcher listens itself
        ReExecuteLauncher(moduleDir, m_argv);
        os::OutputDebugString("The new launcher could not be started; going on with this one\n");
        channel = std::make_unique<os::CInstanceChannel>(cfg::kLauncherTitle);
        channelError.clear();
        if (channel->Listen(&channelError) == os::CInstanceChannel::ListenResult::Taken)
            return FALSE;
    }
    if (::chdir(moduleDir.c_str()) != 0) {
        m_startError = "cannot enter the launcher's folder " + moduleDir;
        return FALSE;
    }

    std::string displayError;
    if (!gui::CGtkBackend::OpenDisplay(&displayError)) {
        m_startError = displayError;
        return FALSE;
    }
    SetDesktopClass();
    gui::AllowFontFallback();  // on screen a missing font gives way to any that has the text
    gui::CGtkBackend backend;
    gui::CKernel kernel(backend);
    InstallWebKitViews(backend);
    g_UpdateManager.SetWaitPump(kernel.WaitPump());
    if (!LoadSkin(pending.skinReplaced)) {
        gui::AfxMessageBox(m_startError);
        return FALSE;
    }
    if (!channelError.empty())
        gui::AfxMessageBox("Other launchers cannot find this one: " + channelError +
                           ". A launcher started now opens a window of its own.");
    CHandCursor hand;
    gui::ICursorProvider* previousCursors = gui::SetCursorProvider(&hand);
    g_nSkinDialogTemplate = 129;
    g_pBrush = m_skin.Brush();
    if (!SetWindowIconFromSkin()) os::OutputDebugString("The skin has no window icon\n");

    CProgressDlg* progress = GetProgressDlg();
    progress->SetUpdateManager(&g_UpdateManager);
    CLauncherDlg::Services services;
    services.manager = &g_UpdateManager;
    services.progress = progress;
    services.mainWindow = true;
    // Off the UI thread, so that a publisher that does not answer leaves a window to
    // see, to cancel, and for a second launcher to raise.
    CStartupRefresh startupRefresh(kernel, g_UpdateManager);
    services.refreshServerList = [this, &startupRefresh] {
        const int refreshed =
            startupRefresh.Run([] { return g_UpdateManager.RefreshServerList(); });
        if (refreshed == CStartupRefresh::kCancelled) return refreshed;
        // Repair: the whole job runs at Start, whatever the server list says.
        if (m_bRepair) {
            g_UpdateManager.m_bUpToDate = false;
            g_UpdateManager.m_bRepair = true;
        }
        return refreshed;
    };
    services.checkGameProcess = CheckGameProcess;
    {
        CLauncherDlg dlg(services);
        g_pMainDlg = &dlg;
        CActivationListener listener(
            *channel,
            [&startupRefresh] {
                return startupRefresh.ShownWindow() ||
                       (g_pMainDlg && g_pMainDlg->GetProp(cfg::kLauncherTitle) == 1);
            },
            [&backend, &startupRefresh](const std::string& startupId) {
                if (CProgressDlg* connecting = startupRefresh.ShownWindow()) {
                    connecting->SetForegroundWindow();
                    PresentWithStartupId(backend.NativeWindow(connecting->GetSafeHwnd()),
                                         startupId);
                    return;
                }
                g_pMainDlg->SendMessage(gui::WM_ACTIVATE_INSTANCE, 0, 0);
                PresentWithStartupId(backend.NativeWindow(g_pMainDlg->GetSafeHwnd()), startupId);
            });
        dlg.DoModal();
        // The job is stopped and joined while the kernel still answers what it asks;
        // only then do the windows, the skin and the kernel go, and with the listener
        // still open no second launcher starts over files this one may be writing.
        g_UpdateManager.ShutDown();
        g_UpdateManager.m_pProgressWnd = nullptr;
        g_pMainDlg = nullptr;
    }
    DeleteProgressDlg();
    gui::SetCursorProvider(previousCursors);
    g_pBrush = nullptr;
    m_skin.Unload();
    return FALSE;
}

int CLauncherApp::ExitInstance() {
    DeleteProgressDlg();
    return 0;
}
